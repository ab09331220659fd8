// Characters between the terminal emulator and the PC's screen: a cell's
// Unicode character (with any combining marks) to the code page 437 byte
// that shows it, or the nearest stand-in when code page 437 lacks it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv::session {

// The byte for a base character and the combining marks that follow it.
[[nodiscard]] std::uint8_t unicode_to_cp437(char32_t base, std::span<const char32_t> marks = {});

// Text a program printed through the BIOS teletype, as UTF-8 for a
// terminal: its bytes as code page 437 characters, except the controls the
// teletype obeys (CR, LF, BS, BEL, tab), which stay controls.
[[nodiscard]] std::string teletype_to_utf8(std::string_view cp437_text);

// Stand-in for characters outside code page 437.
inline constexpr std::uint8_t missing_glyph = '?';

} // namespace kiv::session
