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
};

} // namespace kiv
