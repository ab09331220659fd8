// The scan code that goes with each character when pasted text is turned
// into BIOS key words: the US keyboard's make code of the key that types it.
#pragma once

#include <cstdint>

namespace kiv {

[[nodiscard]] std::uint8_t key_code_for(std::uint8_t character);

// The key word delivered for a character: scan code high, character low.
[[nodiscard]] inline std::uint16_t paste_key_word(std::uint8_t character) {
    return static_cast<std::uint16_t>((key_code_for(character) << 8) | character);
}

} // namespace kiv
