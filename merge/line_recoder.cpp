// The recoder's table: the nibble code run over every byte from every
// state, each nibble replaced by its counterpart under the new codes.
#include "merge/line_recoder.hpp"

#include <bit>
#include <cstring>

namespace kiv {

namespace {

constexpr std::uint8_t at_code_start = 0;
constexpr std::uint8_t after_escape = 1;  // 0xF: table B or a literal follows
constexpr std::uint8_t after_literal = 2; // 0xF 0xF: the byte's halves follow
constexpr std::uint8_t after_high = 3;    // 3 + h: the literal's low half follows
constexpr std::uint8_t no_step = 0xFF;
constexpr int guessed_wrong = -2;

// The line's new codes, packed: after each step the waiting bits go out
// whole, as one big-endian 64-bit store at the first byte not yet complete,
// with no branch on how full a word is. Fewer than 8 bits wait and a step
// adds at most 32.
class BitPacker {
public:
    explicit BitPacker(std::uint8_t* out) : out_(out) {}
    void put(std::uint64_t bits, unsigned count) {
        pending_ = pending_ << count | bits;
        bits_ += count;
        std::uint64_t word = pending_ << (63 - bits_) << 1;
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        std::memcpy(out_ + n_, &word, sizeof word);
        n_ += bits_ / 8;
        bits_ %= 8;
    }
    // The stored length, a line's last half byte padded; -1 when too long.
    [[nodiscard]] int finish() {
        if (bits_ == 4) out_[n_++] = std::uint8_t((pending_ & 0x0F) << 4 | 0x0F);
        return n_ > max_stored_line ? -1 : int(n_);
    }

private:
    std::uint8_t* out_;
    std::uint64_t pending_ = 0;
    unsigned bits_ = 0;
    std::size_t n_ = 0;
};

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
    case after_literal: return {std::uint8_t(after_high + v), std::uint8_t(v)};
    default: return keep(std::uint8_t((s - after_high) * 16 + v), CodeClass::literal, at_code_start, v);
    }
}

// One nibble v in state s of the old code: the next state and the
// character it completes (complete false when none).
struct Decoded {
    std::uint8_t next = at_code_start;
    bool complete = false;
    std::uint8_t c = 0;
};

Decoded decode_nibble(std::uint8_t s, unsigned v, const NibbleTables& t) {
    switch (s) {
    case at_code_start:
        if (v < 15) return {at_code_start, true, t.table_a[v]};
        return {after_escape, false, 0};
    case after_escape:
        if (v < 15) return {at_code_start, true, t.table_b[v]};
        return {after_literal, false, 0};
    case after_literal: return {std::uint8_t(after_high + v), false, 0};
    default: return {at_code_start, true, std::uint8_t((s - after_high) * 16 + v)};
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
    for (std::size_t state = 0; state < state_count; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            Codes step;
            std::uint8_t s = std::uint8_t(state);
            bool nul = false;
            for (const unsigned v : {byte >> 4, byte & 0x0Fu}) {
                const Decoded d = decode_nibble(s, v, old_tables);
                s = d.next;
                if (!d.complete) continue;
                if (d.c == 0) {
                    nul = true;
                    break;
                }
                const std::uint32_t code = new_codes.packed(d.c);
                const unsigned bits = (code >> CodeMap::nibbles_shift) * 4;
                step.bits = step.bits << bits | (code & 0xFFFFu);
                step.bit_count = std::uint8_t(step.bit_count + bits);
            }
            if (nul) continue;
            step.next = s;
            codes_[state][byte] = step;
        }
    }
    auto after = [&](std::uint8_t s, unsigned byte) {
        for (const unsigned v : {byte >> 4, byte & 0x0Fu}) s = decode_nibble(s, v, old_tables).next;
        return s;
    };
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint8_t g = after(at_code_start, byte);
        guess_[byte] = g <= after_escape ? g : at_code_start;
    }
    for (std::uint8_t g = 0; g <= after_escape; ++g)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const Codes& c = codes_[g][byte];
            const std::uint8_t next = after(at_code_start, byte);
            guessed_[g * 256u + byte] = {c.bits, c.bit_count,
                                         std::uint8_t(c.next != fail && c.next == next && next <= after_escape)};
        }
}

int LineRecoder::recode(std::span<const std::uint8_t> stored, std::uint8_t* out) const {
    if (const int n = repack_guessed(stored, out); n != guessed_wrong) return n;
    std::uint8_t state = at_code_start;
    std::size_t i = 0;
    for (const std::uint8_t byte : stored) {
        const Step step = steps_[state][byte];
        if (step.next == fail) return repack(stored, out);
        out[i++] = step.byte;
        state = step.next;
    }
    // A lone 0xF at the end is padding, as the encoder writes it.
    return state <= after_escape ? int(i) : -1;
}

int LineRecoder::repack_guessed(std::span<const std::uint8_t> stored, std::uint8_t* out) const {
    // As repack, each byte's codes looked up in the state guessed from the
    // byte before; any wrong guess sends the line the careful way.
    BitPacker packed(out);
    unsigned sure = 1;
    unsigned before = at_code_start;
    for (const std::uint8_t byte : stored) {
        const Guessed step = guessed_[before << 8 | byte];
        sure &= step.sure;
        packed.put(step.bits, step.bit_count);
        before = guess_[byte];
    }
    if (sure == 0) return guessed_wrong;
    return packed.finish();
}

int LineRecoder::repack(std::span<const std::uint8_t> stored, std::uint8_t* out) const {
    BitPacker packed(out);
    std::uint8_t state = at_code_start;
    for (const std::uint8_t byte : stored) {
        const Codes step = codes_[state][byte];
        if (step.next == fail) return -1;
        packed.put(step.bits, step.bit_count);
        state = step.next;
    }
    if (state > after_escape) return -1;
    return packed.finish();
}

} // namespace kiv
