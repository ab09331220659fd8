// Finding a search text in a decoded help line, apart from reading the
// lines: the viewer's text search hands each line it reads to this. The
// comparison goes by collation weight, so case and accents never count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv {

// The attribute and caption codes of a decoded line, which take no column;
// after the escape code (1Bh) the next byte is a character even if it is one.
[[nodiscard]] constexpr bool is_text_code(std::uint8_t c) {
    return c == 0x02 || c == 0x13 || c == 0x17 || c == 0x18 || c == 0x19 || c == 0x1B;
}
inline constexpr std::uint8_t escape_code = 0x1B;

// A place in a decoded line: the byte offset (attribute codes counted), the
// display column (codes not counted), and whether the byte there follows
// an escape code.
struct LinePlace {
    std::size_t offset = 0;
    std::size_t column = 0;
    bool escaped = false;
};

// Attribute codes take no column and are skipped inside a match; an
// escaped byte is compared as the character it is. The text must outlive
// the matcher.
class LineMatcher {
public:
    explicit LineMatcher(std::string_view text);

    // The first match at or after `from`: where its first character stands.
    [[nodiscard]] std::optional<LinePlace> find(std::string_view line, LinePlace from = {}) const;
    // The place just behind the text's characters matched at `match`, where
    // a search again goes on.
    [[nodiscard]] LinePlace behind(std::string_view line, LinePlace match) const;

private:
    std::string_view text_;
    std::array<bool, 256> stop_{}; // the codes, and what weighs as the text's first character
};

} // namespace kiv
