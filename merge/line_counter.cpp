// The counter's state table and the turning of its tally into counts,
// both from the nibble code run over each byte in each state.
#include "merge/line_counter.hpp"

namespace kiv {

namespace {

constexpr std::uint8_t at_code_start = 0;
constexpr std::uint8_t after_escape = 1;  // 0xF: table B or a literal follows
constexpr std::uint8_t after_literal = 2; // 0xF 0xF: the byte's halves follow
constexpr std::uint8_t after_high = 3;    // 3 + h: the literal's low half follows
constexpr std::uint8_t stop_state = 0xFF;

struct ByteStep {
    std::uint8_t next = at_code_start; // or stop_state after a NUL
    std::uint8_t count = 0;            // characters before any NUL
    std::array<std::uint8_t, 2> chars{};
};

ByteStep step_byte(std::uint8_t s, unsigned byte, const NibbleTables& t) {
    ByteStep out;
    for (const unsigned v : {byte >> 4, byte & 0x0Fu}) {
        bool complete = false;
        std::uint8_t c = 0;
        switch (s) {
        case at_code_start:
            if (v < 15) {
                complete = true;
                c = t.table_a[v];
            } else {
                s = after_escape;
            }
            break;
        case after_escape:
            if (v < 15) {
                complete = true;
                c = t.table_b[v];
                s = at_code_start;
            } else {
                s = after_literal;
            }
            break;
        case after_literal: s = std::uint8_t(after_high + v); break;
        default:
            complete = true;
            c = std::uint8_t((s - after_high) * 16 + v);
            s = at_code_start;
            break;
        }
        if (!complete) continue;
        if (c == 0) {
            out.next = stop_state;
            return out;
        }
        out.chars[out.count++] = c;
    }
    out.next = s;
    return out;
}

} // namespace

LineCounter::LineCounter(const NibbleTables& tables) : tables_(tables) {
    for (std::size_t state = 0; state < state_count; ++state)
        for (unsigned byte = 0; byte < 256; ++byte)
            next_[state][byte] = step_byte(std::uint8_t(state), byte, tables).next;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint8_t g = next_[at_code_start][byte];
        guess_[byte] = g <= after_escape ? g : at_code_start;
    }
    for (unsigned g = 0; g <= after_escape; ++g)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint8_t next = next_[g][byte];
            sure_[g * 256 + byte] = next <= after_escape && next == next_[at_code_start][byte];
        }
}

bool LineCounter::add_guessed(std::span<const std::uint8_t> stored, std::uint32_t weight) {
    // Tallies of their own, the guessed state picking a half of each;
    // bytes at odd places go to the second, so that a byte repeated next
    // to itself does not wait for its own count to be stored.
    std::uint32_t* even = guessed_[0].data();
    std::uint32_t* odd = guessed_[1].data();
    unsigned sure = 1;
    unsigned before = at_code_start;
    const std::uint8_t* p = stored.data();
    const std::size_t n = stored.size();
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const unsigned a = before << 8 | p[i];
        const unsigned g = guess_[p[i]];
        const unsigned b = g << 8 | p[i + 1];
        even[a] += weight;
        odd[b] += weight;
        sure &= sure_[a] & sure_[b];
        before = guess_[p[i + 1]];
    }
    if (i < n) {
        const unsigned a = before << 8 | p[i];
        even[a] += weight;
        sure &= sure_[a];
    }
    if (sure != 0) return true;
    // A guess was wrong: the tallies go back and the line takes the chain.
    before = at_code_start;
    for (i = 0; i < n; ++i) {
        std::uint32_t* tally = i % 2 == 0 ? even : odd;
        tally[before << 8 | p[i]] -= weight;
        before = guess_[p[i]];
    }
    return false;
}

void LineCounter::add(std::span<const std::uint8_t> stored, std::uint32_t weight) {
    if (add_guessed(stored, weight)) return;
    std::uint8_t state = at_code_start;
    for (const std::uint8_t byte : stored) {
        tally_[state][byte] += weight;
        state = next_[state][byte];
        if (state == stop_state) return;
    }
}

void LineCounter::take(CharCounts& counts) {
    for (auto& tally : guessed_)
        for (std::size_t at = 0; at < tally.size(); ++at) {
            tally_[at / 256][at % 256] += tally[at];
            tally[at] = 0;
        }
    for (std::size_t state = 0; state < state_count; ++state)
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::uint32_t& n = tally_[state][byte];
            if (n == 0) continue;
            const ByteStep step = step_byte(std::uint8_t(state), byte, tables_);
            for (std::uint8_t i = 0; i < step.count; ++i) counts[step.chars[i]] += n;
            n = 0;
        }
}

} // namespace kiv
