// The three dialog helpers every screen uses: a one-row message that waits
// for a key, a framed prompt with an input field, and the input field.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// The text as the text writer shows it byte for byte: no byte of a name or
// of typed text is taken as a colour code. Ends at the first NUL.
[[nodiscard]] std::string literal_text(std::string_view text);

// The cursor on the active page.
void set_cursor(FrontEnd& fe, std::uint16_t row, std::uint16_t column);

// Row 0 beeps first. The text is cut to fit the row with " Press any key.".
void message_line(FrontEnd& fe, std::string_view text, std::uint16_t row);

// 1 ENTER, 0 ESC. `buffer` holds a NUL-terminated text of at most `width`
// characters (so at least width + 1 bytes); its old contents are the start.
[[nodiscard]] std::uint8_t prompt_box(FrontEnd& fe, pc::FarPtr save_area, std::string_view prompt,
                                      std::span<char> buffer, std::uint16_t width);

// 1 ENTER, 0 ESC; in notes mode 2 Down and 3 Up.
[[nodiscard]] std::uint8_t edit_field(FrontEnd& fe, std::uint16_t row, std::uint16_t column, std::uint16_t width,
                                      std::span<char> buffer, bool notes_mode);

} // namespace kiv
