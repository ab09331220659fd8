// The two fixed tables of the WordPerfect readers: the lengths of the 4.2
// function codes 0xC0 to 0xFF, and the 5.0 extended characters that have a
// code page 437 counterpart, by character set and number.
#include <algorithm>
#include <array>
#include <cstdint>

#include "compiler/wordperfect_line.hpp"

namespace kiv {

namespace {

// Total code lengths, code byte included; 0 = runs to the next equal byte.
// clang-format off
constexpr std::array<std::uint8_t, 64> code_lengths_42 = {
    6, 4, 3, 5, 5, 6, 4, 6, 8, 42, 3, 6, 4, 3, 4, 3,  // C0-CF
    6, 0, 0, 4, 4, 4, 6, 0, 4, 4, 4, 4, 0, 24, 4, 0,  // D0-DF
    4, 3, 0, 150, 6, 23, 11, 3, 3, 8, 0, 32, 4, 0, 0, 0, // E0-EF
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // F0-FF
};
// clang-format on

struct CharacterPair {
    std::uint8_t set;
    std::uint8_t number;
    std::uint8_t cp437;
};

// Sorted by set, then number.
// clang-format off
constexpr CharacterPair characters_50[] = {
    // Set 1: the Latin letters with diacritics.
    {1, 23, 0xE1}, {1, 27, 0xA0}, {1, 29, 0x83}, {1, 30, 0x8E}, {1, 31, 0x84}, {1, 33, 0x85},
    {1, 34, 0x8F}, {1, 35, 0x86}, {1, 36, 0x92}, {1, 37, 0x91}, {1, 38, 0x80}, {1, 39, 0x87},
    {1, 40, 0x90}, {1, 41, 0x82}, {1, 43, 0x88}, {1, 45, 0x89}, {1, 47, 0x8A}, {1, 49, 0xA1},
    {1, 51, 0x8C}, {1, 53, 0x8B}, {1, 55, 0x8D}, {1, 56, 0xA5}, {1, 57, 0xA4}, {1, 59, 0xA2},
    {1, 61, 0x93}, {1, 62, 0x99}, {1, 63, 0x94}, {1, 65, 0x95}, {1, 67, 0xA3}, {1, 69, 0x96},
    {1, 70, 0x9A}, {1, 71, 0x81}, {1, 73, 0x97}, {1, 139, 0x98},
    // Set 3: box drawing and shading.
    {3, 0, 0xB0}, {3, 1, 0xB1}, {3, 2, 0xB2}, {3, 3, 0xDB}, {3, 4, 0xDD}, {3, 5, 0xDF},
    {3, 6, 0xDE}, {3, 7, 0xDC}, {3, 8, 0xC4}, {3, 9, 0xB3}, {3, 10, 0xDA}, {3, 11, 0xBF},
    {3, 12, 0xD9}, {3, 13, 0xC0}, {3, 14, 0xC3}, {3, 15, 0xC2}, {3, 16, 0xB4}, {3, 17, 0xC1},
    {3, 18, 0xC5}, {3, 19, 0xCD}, {3, 20, 0xBA}, {3, 21, 0xC9}, {3, 22, 0xBB}, {3, 23, 0xBC},
    {3, 24, 0xC8}, {3, 25, 0xCC}, {3, 26, 0xCB}, {3, 27, 0xB9}, {3, 28, 0xCA}, {3, 29, 0xCE},
    {3, 30, 0xD5}, {3, 31, 0xB8}, {3, 32, 0xBE}, {3, 33, 0xD4}, {3, 34, 0xD6}, {3, 35, 0xB7},
    {3, 36, 0xBD}, {3, 37, 0xD3}, {3, 38, 0xC6}, {3, 39, 0xD2}, {3, 40, 0xB5}, {3, 41, 0xD0},
    {3, 42, 0xC7}, {3, 43, 0xD1}, {3, 44, 0xB6}, {3, 45, 0xCF}, {3, 46, 0xD7}, {3, 47, 0xD8},
    // Set 4: typographic symbols.
    {4, 0, 0x07}, {4, 1, 0x09}, {4, 2, 0xFE}, {4, 5, 0x14}, {4, 6, 0x15}, {4, 7, 0xAD},
    {4, 8, 0xA8}, {4, 9, 0xAE}, {4, 10, 0xAF}, {4, 11, 0x9C}, {4, 12, 0x9D}, {4, 13, 0x9E},
    {4, 14, 0x9F}, {4, 15, 0xA6}, {4, 16, 0xA7}, {4, 17, 0xAB}, {4, 18, 0xAC}, {4, 19, 0x9B},
    {4, 20, 0xFD}, {4, 21, 0xFC},
    // Set 5: iconic symbols.
    {5, 0, 0x03}, {5, 1, 0x04}, {5, 2, 0x05}, {5, 3, 0x06}, {5, 4, 0x0B}, {5, 5, 0x0C},
    {5, 6, 0x0F}, {5, 7, 0x01}, {5, 8, 0x02}, {5, 9, 0x0D}, {5, 10, 0x0E}, {5, 11, 0x16},
    {5, 12, 0x7F}, {5, 13, 0x13}, {5, 15, 0x17}, {5, 16, 0xA9}, {5, 17, 0x1C}, {5, 18, 0x08},
    {5, 19, 0x0A},
    // Set 6: mathematical symbols and arrows.
    {6, 1, 0xF1}, {6, 2, 0xF3}, {6, 3, 0xF2}, {6, 8, 0xF6}, {6, 13, 0xF7}, {6, 14, 0xF0},
    {6, 16, 0xEF}, {6, 19, 0xEC}, {6, 20, 0xAA}, {6, 21, 0x1A}, {6, 22, 0x1B}, {6, 23, 0x18},
    {6, 24, 0x19}, {6, 25, 0x1D}, {6, 26, 0x12}, {6, 27, 0x10}, {6, 28, 0x11}, {6, 29, 0x1E},
    {6, 30, 0x1F}, {6, 31, 0xF9}, {6, 32, 0xFA}, {6, 36, 0xF8},
    // Set 7: mathematical extensions.
    {7, 0, 0xF4}, {7, 1, 0xF5}, {7, 4, 0xFB},
    // Set 8: Greek.
    {8, 1, 0xE0}, {8, 6, 0xE2}, {8, 9, 0xEB}, {8, 11, 0xEE}, {8, 17, 0xE9}, {8, 25, 0xE6},
    {8, 33, 0xE3}, {8, 36, 0xE4}, {8, 37, 0xE5}, {8, 41, 0xE7}, {8, 44, 0xE8}, {8, 45, 0xED},
    {8, 50, 0xEA},
};
// clang-format on

[[nodiscard]] constexpr bool before(const CharacterPair& a, const CharacterPair& b) {
    return a.set != b.set ? a.set < b.set : a.number < b.number;
}

static_assert(std::is_sorted(std::begin(characters_50), std::end(characters_50), before));

} // namespace

std::uint8_t wordperfect42_code_length(std::uint8_t code) {
    return code >= 0xC0 ? code_lengths_42[code - 0xC0] : 0;
}

std::uint8_t wordperfect50_character(std::uint8_t number, std::uint8_t set) {
    const CharacterPair key{set, number, 0};
    const auto* found = std::lower_bound(std::begin(characters_50), std::end(characters_50), key, before);
    if (found == std::end(characters_50) || found->set != set || found->number != number) return 0;
    return found->cp437;
}

std::size_t wordperfect50_character_count() {
    return std::size(characters_50);
}

} // namespace kiv
