// Text from the formatters (UTF-8) in code page 437, the character set of
// help files. Characters that code page 437 lacks get a close stand-in
// (quotes, dashes, arrows, heavy box lines) or, failing that, '?'.
// Control codes never come out as characters: their byte values are the
// help format's attribute toggles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// Appends the code page 437 form of `cp` (one byte, or a few for stand-ins
// such as "..." or "(C)"); nothing for control characters.
void append_cp437(std::string& out, char32_t cp);

// Decodes one UTF-8 sequence at text[i], advancing i; a malformed byte is
// taken as itself (Latin-1), so nothing is lost silently.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& i);

} // namespace kiv
