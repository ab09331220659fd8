// Pieces of what goes to a terminal: a character as UTF-8 and a number as a
// control sequence's parameter, appended to the bytes being built.
#pragma once

#include <string>

namespace kiv::session {

// A character outside Unicode (or a lone surrogate) goes as U+FFFD.
void append_utf8(std::string& out, char32_t c);
void append_number(std::string& out, long n);

} // namespace kiv::session
