// The recoder's table: the nibble code run over every byte from every
// state, each nibble replaced by its counterpart under the new codes.
#include "merge/line_recoder.hpp"

namespace kiv {

namespace {

constexpr std::uint8_t at_code_start = 0;
constexpr std::uint8_t after_escape = 1;  // 0xF: table B or a literal follows
constexpr std::uint8_t after_literal = 2; // 0xF 0xF: the byte's halves follow
constexpr std::uint8_t after_high = 3;    // 3 + h: the literal's low half follows
constexpr std::uint8_t no_step = 0xFF;

struct Nibble {
    std::uint8_t next = no_step;
    std::uint8_t out = 0;
};

// One nibble v in state s: the nibble that replaces it and the next state,
// or no_step when the character's code changes length or is a NUL.
Nibble step_nibble(std::uint8_t s, unsigned v, const NibbleTables& old_tables, const CodeMap& codes) {
    auto keep = [&](std::uint8_t c, CodeClass cls, std::uint8_t next, unsigned nibble) -> Nibble {
        if (c == 0 || codes[c].code_class != cls) return {};
        return {next, std::uint8_t(cls == CodeClass::literal ? nibble : codes[c].index)};
    };
    switch (s) {
    case at_code_start:
        if (v < 15) return keep(old_tables.table_a[v], CodeClass::one_nibble, at_code_start, v);
        return {after_escape, 0x0F};
    case after_escape:
        if (v < 15) return keep(old_tables.table_b[v], CodeClass::two_nibbles, at_code_start, v);
        return {after_literal, 0x0F};
    case after_literal:
        return {std::uint8_t(after_high + v), std::uint8_t(v)};
    default:
        return keep(std::uint8_t((s - after_high) * 16 + v), CodeClass::literal, at_code_start, v);
    }
}

} // namespace

LineRecoder::LineRecoder(const NibbleTables& old_tables, const CodeMap& new_codes) {
    for (std::size_t state = 0; state < state_count; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const Nibble high = step_nibble(std::uint8_t(state), byte >> 4, old_tables, new_codes);
            if (high.next == no_step) continue;
            const Nibble low = step_nibble(high.next, byte & 0x0Fu, old_tables, new_codes);
            if (low.next == no_step) continue;
            steps_[state][byte] = {std::uint8_t(high.out << 4 | low.out), low.next};
        }
    }
}

bool LineRecoder::recode(std::span<const std::uint8_t> stored, std::uint8_t* out) const {
    std::uint8_t state = at_code_start;
    std::size_t i = 0;
    for (const std::uint8_t byte : stored) {
        const Step step = steps_[state][byte];
        if (step.next == fail) return false;
        out[i++] = step.byte;
        state = step.next;
    }
    // A lone 0xF at the end is padding, as the encoder writes it.
    return state <= after_escape;
}

} // namespace kiv
