// PC key words to terminal keys: extended keys by their scan codes (the
// BIOS's tables for Shift, Ctrl and Alt forms), characters by their code
// page 437 meaning. A character that arrives with scan code 0 was not typed
// on a key but pasted or entered on the keypad: it is a glyph, so control
// codes among them go out as their pictures, never as control bytes.
#include "session/key_encoding.hpp"

#include "pc/cp437.hpp"

#include <string_view>

namespace kiv::session {

namespace {

TerminalKey named(NamedKey k, bool shift = false, bool alt = false, bool ctrl = false) {
    TerminalKey t;
    t.kind = TerminalKeyKind::named;
    t.named = k;
    t.shift = shift;
    t.alt = alt;
    t.ctrl = ctrl;
    return t;
}

TerminalKey function_key(int n, bool shift, bool alt, bool ctrl) {
    TerminalKey t = named(NamedKey::function, shift, alt, ctrl);
    t.function = static_cast<std::uint8_t>(n);
    return t;
}

TerminalKey character(char32_t c, bool alt = false, bool ctrl = false) {
    TerminalKey t;
    t.kind = TerminalKeyKind::character;
    t.character = c;
    t.alt = alt;
    t.ctrl = ctrl;
    return t;
}

TerminalKey control_byte(std::uint8_t b) {
    TerminalKey t;
    t.kind = TerminalKeyKind::control_byte;
    t.byte = b;
    return t;
}

// The character on the key with this make code (the main block's rows).
char32_t key_character(std::uint8_t scan) {
    constexpr std::string_view row1 = "1234567890-="; // 02h
    constexpr std::string_view row2 = "qwertyuiop[]"; // 10h
    constexpr std::string_view row3 = "asdfghjkl;'`"; // 1Eh
    constexpr std::string_view row4 = "\\zxcvbnm,./"; // 2Bh
    if (scan >= 0x02 && scan < 0x02 + row1.size()) return static_cast<unsigned char>(row1[scan - 0x02]);
    if (scan >= 0x10 && scan < 0x10 + row2.size()) return static_cast<unsigned char>(row2[scan - 0x10]);
    if (scan >= 0x1E && scan < 0x1E + row3.size()) return static_cast<unsigned char>(row3[scan - 0x1E]);
    if (scan >= 0x2B && scan < 0x2B + row4.size()) return static_cast<unsigned char>(row4[scan - 0x2B]);
    return 0;
}

// Keys of the cursor block by scan code.
bool cursor_key(std::uint8_t scan, NamedKey& out) {
    switch (scan) {
    case 0x47: out = NamedKey::home; return true;
    case 0x48: out = NamedKey::up; return true;
    case 0x49: out = NamedKey::page_up; return true;
    case 0x4B: out = NamedKey::left; return true;
    case 0x4D: out = NamedKey::right; return true;
    case 0x4F: out = NamedKey::end; return true;
    case 0x50: out = NamedKey::down; return true;
    case 0x51: out = NamedKey::page_down; return true;
    case 0x52: out = NamedKey::insert; return true;
    case 0x53: out = NamedKey::del; return true;
    default: return false;
    }
}

TerminalKey extended(std::uint8_t scan) {
    if (scan >= 0x3B && scan <= 0x44) return function_key(scan - 0x3B + 1, false, false, false);
    if (scan >= 0x54 && scan <= 0x5D) return function_key(scan - 0x54 + 1, true, false, false);
    if (scan >= 0x5E && scan <= 0x67) return function_key(scan - 0x5E + 1, false, false, true);
    if (scan >= 0x68 && scan <= 0x71) return function_key(scan - 0x68 + 1, false, true, false);
    switch (scan) {
    case 0x85: return function_key(11, false, false, false);
    case 0x86: return function_key(12, false, false, false);
    case 0x87: return function_key(11, true, false, false);
    case 0x88: return function_key(12, true, false, false);
    case 0x89: return function_key(11, false, false, true);
    case 0x8A: return function_key(12, false, false, true);
    case 0x8B: return function_key(11, false, true, false);
    case 0x8C: return function_key(12, false, true, false);
    case 0x0F: return named(NamedKey::tab, true);
    case 0x94: return named(NamedKey::tab, false, false, true);
    case 0xA5: return named(NamedKey::tab, false, true);
    case 0x73: return named(NamedKey::left, false, false, true);
    case 0x74: return named(NamedKey::right, false, false, true);
    case 0x75: return named(NamedKey::end, false, false, true);
    case 0x76: return named(NamedKey::page_down, false, false, true);
    case 0x77: return named(NamedKey::home, false, false, true);
    case 0x84: return named(NamedKey::page_up, false, false, true);
    case 0x8D: return named(NamedKey::up, false, false, true);
    case 0x91: return named(NamedKey::down, false, false, true);
    case 0x92: return named(NamedKey::insert, false, false, true);
    case 0x93: return named(NamedKey::del, false, false, true);
    case 0x03: return control_byte(0x00); // Ctrl-2: NUL
    case 0x0E: return named(NamedKey::backspace, false, true);
    case 0x01: return named(NamedKey::escape, false, true);
    case 0x1C: return named(NamedKey::enter, false, true);
    default: break;
    }
    NamedKey k;
    if (cursor_key(scan, k)) return named(k);
    if (scan >= 0x97 && scan <= 0xA3) { // Alt with the grey cursor keys
        if (cursor_key(static_cast<std::uint8_t>(scan - 0x50), k)) return named(k, false, true);
    }
    if (scan >= 0x78 && scan <= 0x83) return character(key_character(static_cast<std::uint8_t>(scan - 0x76)), true);
    if (const char32_t c = key_character(scan); c != 0) return character(c, true); // Alt with a letter
    return TerminalKey{};
}

} // namespace

TerminalKey terminal_key(std::uint16_t key_word) {
    const auto scan = static_cast<std::uint8_t>(key_word >> 8);
    const auto ch = static_cast<std::uint8_t>(key_word & 0xFF);
    if (ch == 0) return extended(scan);
    if (scan == 0) {
        // A glyph, not a key: pasted from the screen or typed on the keypad.
        if (ch >= 0x20 && ch < 0x7F) return character(ch);
        return character(pc::cp437_to_unicode(ch));
    }
    switch (ch) {
    case 0x0D: return named(NamedKey::enter);
    case 0x0A: return control_byte(0x0A); // Ctrl-Enter: a line feed
    case 0x08: return scan == 0x0E ? named(NamedKey::backspace) : control_byte(0x08);
    case 0x7F: return control_byte(0x08); // Ctrl-Backspace
    case 0x09: return named(NamedKey::tab);
    case 0x1B: return scan == 0x01 ? named(NamedKey::escape) : control_byte(0x1B);
    default: break;
    }
    if (ch < 0x20) return control_byte(ch);
    if (ch < 0x7F) return character(ch);
    return character(pc::cp437_to_unicode(ch));
}

} // namespace kiv::session
