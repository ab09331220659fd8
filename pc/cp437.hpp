// Code page 437, the PC's character set, as Unicode code points: how the
// renderer picks console-font glyphs and how text screens become UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace kiv::pc {

[[nodiscard]] char32_t cp437_to_unicode(std::uint8_t ch);
// The character as UTF-8 (control codes as their pictures, 0 as a space).
[[nodiscard]] std::string cp437_to_utf8(std::uint8_t ch);

} // namespace kiv::pc
