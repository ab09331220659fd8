// The keyword collation of help files: one weight per byte value and the
// comparison built on it. The compiler's sort, the merge and every lookup
// order keywords by compare_keywords, so the table's exact values decide the
// order of stored files and must never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv {

// Weight of each byte value: NUL 0, space 1, control characters, then
// punctuation, digits 0x95-0x9E and letters 0xA0-0xC2 (case folded, accented
// letters with their base letter).
extern const std::array<std::uint8_t, 256> keyword_weights;

// Weights below this are skipped at the start of a keyword.
inline constexpr std::uint8_t first_significant_weight = 0x95;

[[nodiscard]] inline std::uint8_t keyword_weight(char c) {
    return keyword_weights[static_cast<std::uint8_t>(c)];
}

// Negative, zero or positive as a sorts before, with or after b. Leading
// characters that are neither digits nor letters are skipped unless that
// would skip the whole keyword. The end of a view (or a NUL inside it) is
// the terminating NUL.
[[nodiscard]] int compare_keywords(std::string_view a, std::string_view b);

} // namespace kiv
