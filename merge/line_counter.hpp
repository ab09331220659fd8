// Counting the characters of stored text lines without decoding them:
// each byte is tallied under the decoder's state before it, and the tally
// becomes character counts once, at the end, through what each byte gives
// in each state. The counts are what decoding every line and counting its
// characters gives, a NUL ending a line as the decoder ends it.
#pragma once

#include "format/nibble_code.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

class LineCounter {
public:
    explicit LineCounter(const NibbleTables& tables);

    // Counts the line `weight` times (the keywords that lead to its block).
    void add(std::span<const std::uint8_t> stored, std::uint32_t weight = 1);
    // Adds what was counted to `counts` and starts again from nothing.
    void take(CharCounts& counts);

    static constexpr std::size_t state_count = 3 + 16;

private:
    NibbleTables tables_;
    std::array<std::array<std::uint8_t, 256>, state_count> next_{};
    std::array<std::array<std::uint32_t, 256>, state_count> tally_{};
    // Outside literals the state before a byte follows from the byte before
    // it alone (a low half 0xF leaves an escape open), so the common line
    // is tallied without a chain of lookups: guess_[b] is the state after b
    // from a code's start, and sure_[g * 256 + b] tells that b, in the
    // guessed state g, leads to the state guessed from b, with no NUL.
    std::array<std::uint8_t, 256> guess_{};
    std::array<std::uint8_t, 2 * 256> sure_{};
    // The guessed way's tallies (guessed state * 256 + byte), of the bytes
    // at even places and at odd ones.
    std::array<std::array<std::uint32_t, 2 * 256>, 2> guessed_{};
    [[nodiscard]] bool add_guessed(std::span<const std::uint8_t> stored, std::uint32_t weight);
};

} // namespace kiv
