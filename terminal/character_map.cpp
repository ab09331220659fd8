// Unicode to code page 437: the exact glyph when the PC has it, a letter
// with its accent composed when the PC has that letter, and plain stand-ins
// (the base letter, straight quotes, light frames) for the rest.
#include "terminal/character_map.hpp"

#include "pc/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kiv::session {

namespace {

struct Pair {
    char32_t from;
    char32_t to;
};

// Sorted by code point: characters code page 437 shows as another.
constexpr Pair stand_ins[] = {
    {0x00A0, ' '},    {0x00A9, 'c'},    {0x00AE, 'R'},    {0x00B4, '\''},   {0x00B8, ','},    {0x00C0, 'A'},
    {0x00C1, 'A'},    {0x00C2, 'A'},    {0x00C3, 'A'},    {0x00C8, 'E'},    {0x00CA, 'E'},    {0x00CB, 'E'},
    {0x00CC, 'I'},    {0x00CD, 'I'},    {0x00CE, 'I'},    {0x00CF, 'I'},    {0x00D0, 'D'},    {0x00D2, 'O'},
    {0x00D3, 'O'},    {0x00D4, 'O'},    {0x00D5, 'O'},    {0x00D7, 'x'},    {0x00D8, 'O'},    {0x00D9, 'U'},
    {0x00DA, 'U'},    {0x00DB, 'U'},    {0x00DD, 'Y'},    {0x00E3, 'a'},    {0x00F5, 'o'},    {0x00F8, 'o'},
    {0x00FD, 'y'},    {0x0152, 'O'},    {0x0153, 'o'},    {0x2010, '-'},    {0x2011, '-'},    {0x2012, '-'},
    {0x2013, '-'},    {0x2014, '-'},    {0x2015, '-'},    {0x2018, '\''},   {0x2019, '\''},   {0x201A, ','},
    {0x201C, '"'},    {0x201D, '"'},    {0x201E, '"'},    {0x2022, 0x2219}, {0x2026, '.'},    {0x2039, '<'},
    {0x203A, '>'},    {0x20AC, 'E'},    {0x2122, 'T'},    {0x2212, '-'},    {0x2501, 0x2500}, {0x2503, 0x2502},
    {0x250F, 0x250C}, {0x2513, 0x2510}, {0x2517, 0x2514}, {0x251B, 0x2518}, {0x2523, 0x251C}, {0x252B, 0x2524},
    {0x2533, 0x252C}, {0x253B, 0x2534}, {0x254B, 0x253C}, {0x256D, 0x250C}, {0x256E, 0x2510}, {0x256F, 0x2518},
    {0x2570, 0x2514}, {0x25CF, 0x25CB}, {0x2713, 0x221A}, {0x2714, 0x221A},
};

// Letters with a combining mark that code page 437 has precomposed.
struct Composed {
    char32_t base;
    char32_t mark;
    char32_t letter;
};
constexpr Composed composed[] = {
    {'a', 0x0300, 0x00E0}, {'a', 0x0301, 0x00E1}, {'a', 0x0302, 0x00E2}, {'a', 0x0308, 0x00E4}, {'a', 0x030A, 0x00E5},
    {'A', 0x0308, 0x00C4}, {'A', 0x030A, 0x00C5}, {'c', 0x0327, 0x00E7}, {'C', 0x0327, 0x00C7}, {'e', 0x0300, 0x00E8},
    {'e', 0x0301, 0x00E9}, {'e', 0x0302, 0x00EA}, {'e', 0x0308, 0x00EB}, {'E', 0x0301, 0x00C9}, {'i', 0x0300, 0x00EC},
    {'i', 0x0301, 0x00ED}, {'i', 0x0302, 0x00EE}, {'i', 0x0308, 0x00EF}, {'n', 0x0303, 0x00F1}, {'N', 0x0303, 0x00D1},
    {'o', 0x0300, 0x00F2}, {'o', 0x0301, 0x00F3}, {'o', 0x0302, 0x00F4}, {'o', 0x0308, 0x00F6}, {'O', 0x0308, 0x00D6},
    {'u', 0x0300, 0x00F9}, {'u', 0x0301, 0x00FA}, {'u', 0x0302, 0x00FB}, {'u', 0x0308, 0x00FC}, {'U', 0x0308, 0x00DC},
    {'y', 0x0308, 0x00FF},
};

// Code page 437's own characters, sorted by code point, built once.
struct Exact {
    std::array<std::pair<char32_t, std::uint8_t>, 256> entries{};
    Exact() {
        for (int b = 0; b < 256; ++b) {
            entries[static_cast<std::size_t>(b)] = {pc::cp437_to_unicode(static_cast<std::uint8_t>(b)),
                                                    static_cast<std::uint8_t>(b)};
        }
        std::sort(entries.begin(), entries.end());
    }
};

const Exact& exact_table() {
    static const Exact table;
    return table;
}

bool find_exact(char32_t c, std::uint8_t& out) {
    // Below 80h the terminal's ASCII is the PC's ASCII; control codes never
    // reach a cell, so their code page pictures are not wanted here.
    if (c >= 0x20 && c < 0x7F) {
        out = static_cast<std::uint8_t>(c);
        return true;
    }
    const auto& e = exact_table().entries;
    auto it = std::lower_bound(e.begin(), e.end(), std::pair<char32_t, std::uint8_t>{c, 0});
    if (it == e.end() || it->first != c) return false;
    out = it->second;
    return true;
}

char32_t stand_in(char32_t c) {
    auto it = std::lower_bound(std::begin(stand_ins), std::end(stand_ins), c,
                               [](const Pair& p, char32_t v) { return p.from < v; });
    if (it != std::end(stand_ins) && it->from == c) return it->to;
    // Other frame pieces by their family: doubled ones are in code page
    // 437, the rest of the block show as the light cross.
    if (c >= 0x2500 && c <= 0x257F) return 0x253C;
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0; // full-width ASCII
    return 0;
}

} // namespace

std::uint8_t unicode_to_cp437(char32_t base, std::span<const char32_t> marks) {
    if (base == 0) return ' ';
    if (!marks.empty()) {
        for (const auto& k : composed) {
            if (k.base == base && k.mark == marks[0]) {
                base = k.letter;
                break;
            }
        }
    }
    std::uint8_t out = 0;
    if (find_exact(base, out)) return out;
    const char32_t other = stand_in(base);
    if (other != 0 && find_exact(other, out)) return out;
    return missing_glyph;
}

std::string teletype_to_utf8(std::string_view cp437_text) {
    std::string out;
    for (const char c : cp437_text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == '\t') out.push_back(c);
        else if (b != 0) out += pc::cp437_to_utf8(b);
    }
    return out;
}

} // namespace kiv::session
