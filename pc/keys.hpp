// Keys as the keyboard sends them: make codes of the US layout (break code =
// make code + 80h) and key presses with the modifiers held around them, as
// tests script them and the session host feeds them from the terminal.
#pragma once

#include <cstdint>
#include <optional>

namespace kiv::pc {

namespace scan {
inline constexpr std::uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C;
inline constexpr std::uint8_t kCtrl = 0x1D, kLeftShift = 0x2A, kRightShift = 0x36, kAlt = 0x38;
inline constexpr std::uint8_t kSpace = 0x39, kCapsLock = 0x3A, kNumLock = 0x45, kScrollLock = 0x46;
inline constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kPadMinus = 0x4A;
inline constexpr std::uint8_t kLeft = 0x4B, kPad5 = 0x4C, kRight = 0x4D, kPadPlus = 0x4E;
inline constexpr std::uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr std::uint8_t kPadStar = 0x37, kSlash = 0x35;
} // namespace scan

// Modifier keys held while a key is pressed.
enum Modifier : std::uint8_t {
    kNoModifier = 0,
    kShift = 0x01,      // left Shift
    kRightShiftKey = 0x02,
    kCtrlKey = 0x04,
    kAltKey = 0x08,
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
