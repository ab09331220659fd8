// Characters to the US layout's keys, for scripted typing.
#include "pc/keys.hpp"

#include <string_view>

namespace kiv::pc {

namespace {
// The main block, by make code from 02h: unshifted and shifted characters.
constexpr std::string_view row1 = "1234567890-="; // 02h-0Dh
constexpr std::string_view row1s = "!@#$%^&*()_+";
constexpr std::string_view row2 = "qwertyuiop[]"; // 10h-1Bh
constexpr std::string_view row2s = "QWERTYUIOP{}";
constexpr std::string_view row3 = "asdfghjkl;'`"; // 1Eh-29h
constexpr std::string_view row3s = "ASDFGHJKL:\"~";
constexpr std::string_view row4 = "\\zxcvbnm,./"; // 2Bh-35h
constexpr std::string_view row4s = "|ZXCVBNM<>?";

// A character's index in either string is added to `first` to give its make code, so both strings
// must list the same keys in the same order. 'e' and 'E' are at index 2 of the second row: 10h + 2
// = 12h.
struct Row {
    std::string_view plain, shifted;
    std::uint8_t first;
};
constexpr Row rows[] = {{row1, row1s, 0x02}, {row2, row2s, 0x10}, {row3, row3s, 0x1E}, {row4, row4s, 0x2B}};

std::optional<KeyPress> printable(char c) {
    if (c == ' ') return KeyPress{scan::space, 0};
    for (const auto& row : rows) {
        if (auto i = row.plain.find(c); i != std::string_view::npos)
            return KeyPress{static_cast<std::uint8_t>(row.first + i), 0};
        if (auto i = row.shifted.find(c); i != std::string_view::npos)
            return KeyPress{static_cast<std::uint8_t>(row.first + i), shift};
    }
    return std::nullopt;
}
} // namespace

// The keys with their own codes are tested first, because backspace, tab, line feed and return
// also lie in the range 1 to 26 and would otherwise become Ctrl with a letter.
std::optional<KeyPress> key_for_char(char c) {
    switch (c) {
    case '\r':
    case '\n': return KeyPress{scan::enter, 0};
    case '\t': return KeyPress{scan::tab, 0};
    case '\b': return KeyPress{scan::backspace, 0};
    case 0x1B: return KeyPress{scan::esc, 0};
    default: break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u >= 1 && u <= 26) {
        // Letters are all in the rows, so this lookup succeeds: 03h gives 'c', make code 2Eh.
        auto k = printable(static_cast<char>('a' + u - 1));
        return KeyPress{k->scan, ctrl_key};
    }
    return printable(c);
}

// Drops any Shift the character needs, so 'a' and 'A' give the same key. A character not in the
// layout gives scan code 0.
KeyPress alt(char c) {
    auto k = printable(c);
    return KeyPress{k ? k->scan : std::uint8_t{0}, alt_key};
}

KeyPress ctrl(char c) {
    auto k = printable(c);
    return KeyPress{k ? k->scan : std::uint8_t{0}, ctrl_key};
}

} // namespace kiv::pc
