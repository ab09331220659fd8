// What a PC key word (scan code high, character low, as INT 16h function
// 00h returns it) means to a terminal program: a character, a named key
// with modifiers, or a raw control byte. The emulator's keyboard encoder
// turns the answer into the bytes the program reads.
#pragma once

#include <cstdint>

namespace kiv::session {

enum class TerminalKeyKind : std::uint8_t { none, character, named, control_byte };

// Named keys, in libvterm's terms (its VTermKey numbering is kept out of
// this header so that tests and the decoder need not include it).
enum class NamedKey : std::uint8_t {
    enter,
    tab,
    backspace,
    escape,
    up,
    down,
    left,
    right,
    insert,
    del,
    home,
    end,
    page_up,
    page_down,
    function,
};

struct TerminalKey {
    TerminalKeyKind kind = TerminalKeyKind::none;
    char32_t character = 0; // character: the Unicode character
    NamedKey named = NamedKey::enter;
    std::uint8_t function = 0; // named == function: 1-12
    std::uint8_t byte = 0;     // control_byte
    bool shift = false, alt = false, ctrl = false;

    friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

[[nodiscard]] TerminalKey terminal_key(std::uint16_t key_word);

} // namespace kiv::session
