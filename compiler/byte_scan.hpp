// Finding the next byte that needs attention in a run of plain text, eight
// bytes at a time. The readers and the text line processing copy the plain
// bytes between such bytes in one go; on large sources this scan is most of
// their work.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kiv {

// The length of the run at `p` (at most `size` bytes) in which no byte is
// below 0x20 or equal to `extra` (any value of 0x20 or more; 0 for none).
[[nodiscard]] inline std::size_t plain_run(const std::uint8_t* p, std::size_t size, std::uint8_t extra) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t extra_pattern = ones * extra;
    std::size_t i = 0;
    while (i + 8 <= size) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A byte below 0x20, or a byte equal to extra (found as a zero byte
        // of w ^ extra); bytes of 0x80 and more are never below 0x20.
        const std::uint64_t low = (w - ones * 0x20) & ~w & highs;
        const std::uint64_t x = w ^ extra_pattern;
        const std::uint64_t same = extra != 0 ? ((x - ones) & ~x & highs) : 0;
        const std::uint64_t hits = low | same;
        if (hits != 0) {
            // The lowest flagged byte is always a true hit (false ones only
            // arise above a true one), and on a little-endian machine the
            // lowest byte comes first.
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(hits) >> 3);
            break;
        }
        i += 8;
    }
    while (i < size && p[i] >= 0x20 && (extra == 0 || p[i] != extra)) ++i;
    return i;
}

} // namespace kiv
