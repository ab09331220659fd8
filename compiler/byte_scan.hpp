// Finding the next byte that needs attention in a run of plain text, eight
// bytes at a time. The readers and the text line processing copy the plain
// bytes between such bytes in one go; on large sources this scan is most of
// their work.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kiv {

// The length of the run at `p` (at most `size` bytes) in which no byte is
// below 0x20 or equal to `extra` (any value of 0x20 or more; 0 for none).
[[nodiscard]] inline std::size_t plain_run(const std::uint8_t* p, std::size_t size, std::uint8_t extra) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t extra_pattern = ones * extra;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: x <= 0x1F exactly when min(x, 0x1F) == x.
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(extra));
    while (i + 16 <= size) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(x, limit), x);
        if (extra != 0) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, wanted));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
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

// Copies a run of a few dozen bytes: whole words, the last one overlapping,
// without the call a general memcpy takes for such short runs.
inline void copy_run(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count >= 16) {
        // Source lines run to some sixty bytes: sixteen at a time.
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) std::memcpy(to + i, from + i, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else {
        for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
    }
}

} // namespace kiv
