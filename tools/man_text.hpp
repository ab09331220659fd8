// A formatted manual page as help text: the formatter's output (UTF-8 with
// overstrike or SGR bold and underline) becomes lines of code page 437 in
// which the help format's attribute toggles stand in-band, properly nested
// and closed at the end of every line. Tabs are expanded; lines longer
// than a stored line is sure to hold are wrapped onto further lines,
// never cut.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

inline constexpr char toggle_bold = 0x02;
inline constexpr char toggle_underline = 0x13;
inline constexpr char toggle_italic = 0x19;

// A stored line holds 255 bytes, and a character outside the help file's
// 30 most frequent ones takes two of them: a line of up to 127 characters
// (toggles included) is stored whole whatever the file's tables turn out
// to be. One is kept spare for the blank that goes before a line whose
// first character would make it a directive of the help source.
inline constexpr std::size_t max_help_line = 126;

// Leading and trailing blank lines are dropped; blanks at line ends too.
[[nodiscard]] std::vector<std::string> convert_rendered(std::string_view rendered,
                                                        std::size_t line_limit = max_help_line);

// The same lines handed to `each` one at a time, each valid only during
// the call: no string kept per line.
void convert_rendered(std::string_view rendered, std::size_t line_limit,
                      const std::function<void(std::string_view)>& each);

// The characters of a converted line without its toggles.
[[nodiscard]] std::string plain_text(std::string_view line);

} // namespace kiv
