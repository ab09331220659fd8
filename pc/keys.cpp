// Characters to the US layout's keys, for scripted typing.
#include "pc/keys.hpp"

#include <string_view>

namespace kiv::pc {

namespace {
// The main block, by make code from 02h: unshifted and shifted characters.
constexpr std::string_view kRow1 = "1234567890-=";   // 02h-0Dh
// Each shifted row must match its plain row position by position, because the index found in
// either is added to the same first code.
constexpr std::string_view kRow1s = "!@#$%^&*()_+";
constexpr std::string_view kRow2 = "qwertyuiop[]";   // 10h-1Bh
constexpr std::string_view kRow2s = "QWERTYUIOP{}";
constexpr std::string_view kRow3 = "asdfghjkl;'`";   // 1Eh-29h
constexpr std::string_view kRow3s = "ASDFGHJKL:\"~";
constexpr std::string_view kRow4 = "\\zxcvbnm,./";   // 2Bh-35h
constexpr std::string_view kRow4s = "|ZXCVBNM<>?";

struct Row {
    std::string_view plain, shifted;
    std::uint8_t first;
};
// The code is first plus index: 'e' is at index 2 of kRow2, so 10h + 2 = 12h.
constexpr Row kRows[] = {{kRow1, kRow1s, 0x02}, {kRow2, kRow2s, 0x10}, {kRow3, kRow3s, 0x1E}, {kRow4, kRow4s, 0x2B}};

std::optional<KeyPress> printable(char c) {
    if (c == ' ') return KeyPress{scan::kSpace, 0};
    for (const auto& row : kRows) {
        if (auto i = row.plain.find(c); i != std::string_view::npos)
            return KeyPress{static_cast<std::uint8_t>(row.first + i), 0};
        if (auto i = row.shifted.find(c); i != std::string_view::npos)
            return KeyPress{static_cast<std::uint8_t>(row.first + i), kShift};
    }
    return std::nullopt;
}
} // namespace

std::optional<KeyPress> key_for_char(char c) {
    // These cases must come before the Ctrl range below, which also covers 08h, 09h, 0Ah and 0Dh
    // and would turn Tab into Ctrl+I.
    switch (c) {
    case '\r': case '\n': return KeyPress{scan::kEnter, 0};
    case '\t': return KeyPress{scan::kTab, 0};
    case '\b': return KeyPress{scan::kBackspace, 0};
    case 0x1B: return KeyPress{scan::kEsc, 0};
    default: break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u >= 1 && u <= 26) {
        // 03h becomes 'c', found at index 3 of kRow4, giving scan 2Eh with Ctrl. The result is
        // dereferenced unchecked because all of a to z are in the rows.
        auto k = printable(static_cast<char>('a' + u - 1));
        return KeyPress{k->scan, kCtrlKey};
    }
    return printable(c);
}

KeyPress alt(char c) {
    // Only the scan code is kept, so 'A' and 'a' give the same key without Shift; a character in
    // no row gives scan 0.
    auto k = printable(c);
    return KeyPress{k ? k->scan : std::uint8_t{0}, kAltKey};
}

KeyPress ctrl(char c) {
    auto k = printable(c);
    return KeyPress{k ? k->scan : std::uint8_t{0}, kCtrlKey};
}

} // namespace kiv::pc
