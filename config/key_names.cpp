// The key-name table by make code, and the hot-key text built from it.
#include "config/key_names.hpp"

#include <array>

namespace kiv {
namespace {

// Names keys by make code, builds the two hot-key texts from those names, and judges which keys
// and shift masks may be used. The make code is the index, so every entry must keep its place:
// 0x1C is ENTER, 0x51 PGDN. "undef" is also what hot_key_acceptable tests for, so a changed
// spelling or an entry left empty would let that key through.
constexpr std::array<std::string_view, last_hot_key_scan + 1> names = {
    "undef", "ESC",  "1",     "2",    "3",     "4",     "5",     "6",   "7",     "8",     "9",     "0",
    "-",     "=",    "BS",    "TAB",  "Q",     "W",     "E",     "R",   "T",     "Y",     "U",     "I",
    "O",     "P",    "[",     "]",    "ENTER", "undef", "A",     "S",   "D",     "F",     "G",     "H",
    "J",     "K",    "L",     ";",    "'",     "`",     "undef", "\\",  "Z",     "X",     "C",     "V",
    "B",     "N",    "M",     ",",    ".",     "/",     "undef", "*",   "undef", "SPACE", "undef", "F1",
    "F2",    "F3",   "F4",    "F5",   "F6",    "F7",    "F8",    "F9",  "F10",   "undef", "undef", "HOME",
    "UP",    "PGUP", "GRAY-", "LEFT", "5KEY",  "RIGHT", "GRAY+", "END", "DOWN",  "PGDN",
};

constexpr std::uint16_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08;

} // namespace

std::string_view key_name(std::uint16_t scan) {
    // Codes past the table share entry 0, so 0x52 also reads "undef".
    return scan < names.size() ? names[scan] : names[0];
}

std::string hot_key_text(std::uint16_t mask, std::uint16_t scan) {
    std::string text;
    if ((mask & ctrl) != 0) text += "CTL ";
    if ((mask & alt) != 0) text += "ALT ";
    if ((mask & left_shift) != 0) text += "LSHIFT ";
    if ((mask & right_shift) != 0) text += "RSHIFT ";
    text += key_name(scan);
    // All four shift names take 22 characters and the longest key names 5, which fills the 27
    // exactly; nothing is ever cut.
    if (text.size() < hot_key_text_width) text.append(hot_key_text_width - text.size(), ' ');
    return text;
}

std::string hot_key_phrase(std::uint16_t mask, std::uint16_t scan) {
    std::string text;
    if ((mask & ctrl) != 0) text += "Ctrl+";
    if ((mask & alt) != 0) text += "Alt+";
    // Either shift or both give a single "Shift+".
    if ((mask & (left_shift | right_shift)) != 0) text += "Shift+";
    const std::string_view name = key_name(scan);
    if (name == "BS") text += "Backspace";
    else if (name == "TAB") text += "Tab";
    else text += name;
    return text;
}

bool hot_key_acceptable(std::uint16_t scan) {
    return scan <= last_hot_key_scan && key_name(scan) != "undef";
}

bool hot_key_deliverable(std::uint16_t mask, std::uint16_t scan) {
    // Mask bits above the four shift keys are refused too: 0x06 passes, 0x05 and 0x10 do not.
    return hot_key_acceptable(scan) && (mask & right_shift) == 0 && mask <= 0x0F;
}

} // namespace kiv
