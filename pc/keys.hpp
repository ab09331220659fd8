// Keys as the keyboard sends them: make codes of the US layout (break code =
// make code + 80h) and key presses with the modifiers held around them, as
// tests script them and the session host feeds them from the terminal.
#pragma once

#include <cstdint>
#include <optional>

namespace kiv::pc {

namespace scan {
inline constexpr std::uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C;
inline constexpr std::uint8_t ctrl = 0x1D, left_shift = 0x2A, right_shift = 0x36, alt = 0x38;
inline constexpr std::uint8_t space = 0x39, caps_lock = 0x3A, num_lock = 0x45, scroll_lock = 0x46;
inline constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F;
inline constexpr std::uint8_t f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
inline constexpr std::uint8_t home = 0x47, up = 0x48, pg_up = 0x49, pad_minus = 0x4A;
inline constexpr std::uint8_t left = 0x4B, pad5 = 0x4C, right = 0x4D, pad_plus = 0x4E;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, pg_dn = 0x51, ins = 0x52, del = 0x53;
inline constexpr std::uint8_t pad_star = 0x37, slash = 0x35;
} // namespace scan

// Modifier keys held while a key is pressed.
enum Modifier : std::uint8_t {
    no_modifier = 0,
    shift = 0x01, // left Shift
    right_shift_key = 0x02,
    ctrl_key = 0x04,
    alt_key = 0x08,
};

struct KeyPress {
    std::uint8_t scan = 0;      // make code of the key
    std::uint8_t modifiers = 0; // Modifier bits

    friend constexpr bool operator==(KeyPress, KeyPress) = default;
};

[[nodiscard]] constexpr KeyPress key(std::uint8_t scan_code, std::uint8_t mods = 0) {
    return KeyPress{scan_code, mods};
}

// The key and Shift state that type an ASCII character on the US layout
// (control characters 01h-1Ah as Ctrl with a letter; 08h, 09h, 0Dh, 1Bh as
// their own keys). Empty for characters the layout cannot type.
[[nodiscard]] std::optional<KeyPress> key_for_char(char c);

// Alt, Ctrl and Shift forms of a printable character's key.
[[nodiscard]] KeyPress alt(char c);
[[nodiscard]] KeyPress ctrl(char c);

} // namespace kiv::pc
