// The reverse of the PC's own table, built once, and the stand-ins.
#include "tools/cp437_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.hpp"

namespace kiv {

namespace {

struct Mapping {
    char32_t cp;
    std::uint8_t byte;
};

// Printable bytes only: 0x00-0x1F and 0x7F are control codes in help text.
// 0xFF is the no-break space, which reads better as a plain blank.
std::vector<Mapping> make_reverse_table() {
    std::vector<Mapping> table;
    for (int b = 0x20; b <= 0xFE; ++b) {
        if (b == 0x7F) continue;
        table.push_back({pc::cp437_to_unicode(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b)});
    }
    std::sort(table.begin(), table.end(), [](const Mapping& a, const Mapping& b) { return a.cp < b.cp; });
    return table;
}

const std::vector<Mapping>& reverse_table() {
    static const std::vector<Mapping> table = make_reverse_table();
    return table;
}

// The text is already in code page 437 and is appended byte for byte, so a bullet is "\xF9" and
// not UTF-8. An empty text drops the character. A new entry goes in at its place by code point, or
// the binary search can miss it.
struct StandIn {
    char32_t cp;
    std::string_view text;
};

// What the formatters print most that code page 437 lacks.
constexpr StandIn stand_ins[] = {
    {0x00A0, " "},    {0x00A9, "(C)"},  {0x00AD, "-"},    {0x00AE, "(R)"},  {0x00B4, "'"},    {0x00D7, "x"},
    {0x2002, " "},    {0x2003, " "},    {0x2009, " "},    {0x200B, ""},     {0x2010, "-"},    {0x2011, "-"},
    {0x2012, "-"},    {0x2013, "-"},    {0x2014, "--"},   {0x2015, "--"},   {0x2018, "'"},    {0x2019, "'"},
    {0x201A, ","},    {0x201B, "'"},    {0x201C, "\""},   {0x201D, "\""},   {0x201E, "\""},   {0x2020, "+"},
    {0x2022, "\xF9"}, {0x2026, "..."},  {0x2032, "'"},    {0x2033, "\""},   {0x2039, "<"},    {0x203A, ">"},
    {0x20AC, "EUR"},  {0x2122, "(TM)"}, {0x2190, "<-"},   {0x2192, "->"},   {0x2194, "<->"},  {0x21D0, "<="},
    {0x21D2, "=>"},   {0x21D4, "<=>"},  {0x2212, "-"},    {0x2217, "*"},    {0x2260, "!="},   {0x2500, "\xC4"},
    {0x2501, "\xC4"}, {0x2502, "\xB3"}, {0x2503, "\xB3"}, {0x250F, "\xDA"}, {0x2513, "\xBF"}, {0x2517, "\xC0"},
    {0x251B, "\xD9"}, {0x2523, "\xC3"}, {0x252B, "\xB4"}, {0x2533, "\xC2"}, {0x253B, "\xC1"}, {0x254B, "\xC5"},
    {0x27E8, "<"},    {0x27E9, ">"},    {0xFEFF, ""},     {0xFFFD, "?"},
};

} // namespace

void append_cp437(std::string& out, char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return;
    if (cp < 0x7F) {
        out += static_cast<char>(cp);
        return;
    }
    const auto& table = reverse_table();
    const auto it =
        std::lower_bound(table.begin(), table.end(), cp, [](const Mapping& m, char32_t c) { return m.cp < c; });
    if (it != table.end() && it->cp == cp && cp != 0x00A0) {
        out += static_cast<char>(it->byte);
        return;
    }
    const auto s = std::lower_bound(std::begin(stand_ins), std::end(stand_ins), cp,
                                    [](const StandIn& m, char32_t c) { return m.cp < c; });
    if (s != std::end(stand_ins) && s->cp == cp) {
        out += s->text;
        return;
    }
    // An "e" followed by U+0301 comes out as "e", not "e?".
    if (cp >= 0x0300 && cp <= 0x036F) return; // combining marks: the base letter stays
    out += '?';
}

// i must be below text.size(). It moves on by at least one, so a loop over the text ends.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = b0;
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    }
    // A sequence cut off by the end of the text is not read past it; its first byte is returned
    // alone.
    if (extra > 0 && i + static_cast<std::size_t>(extra) < text.size()) {
        char32_t value = cp;
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: for C3 A9, 3 becomes 3 * 64 + 0x29 = 0xE9.
            value = (value << 6) | (b & 0x3F);
        }
        if (ok) {
            i += static_cast<std::size_t>(extra) + 1;
            return value;
        }
    }
    // One byte is used up, so the byte that broke the sequence is decoded afresh and may start a
    // valid character.
    ++i;
    return b0;
}

} // namespace kiv
