// UTF-8 by hand and numbers without the locale: both run for every cell of
// a frame.
#include "terminal/output_text.hpp"

#include <charconv>

namespace kiv::session {

// The value picks the sequence length: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// else four. The half block U+2580 takes three bytes: E2 96 80.
void append_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so a bad value becomes the three bytes of U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_number(std::string& out, long n) {
    // A 64-bit long needs at most 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

} // namespace kiv::session
