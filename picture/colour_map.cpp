// Palette register, colour-select and RGB conversions for the picture files.
#include "picture/colour_map.hpp"

namespace kiv {

namespace {

// Primary bit and secondary bit of each component in a palette register.
constexpr std::uint8_t red_primary = 0x04, red_secondary = 0x20;
constexpr std::uint8_t green_primary = 0x02, green_secondary = 0x10;
constexpr std::uint8_t blue_primary = 0x01, blue_secondary = 0x08;

// The two parts add up without overflow: AAh + 55h is exactly FFh, so a component takes one of the
// four levels 0, 55h, AAh and FFh.
std::uint8_t level(std::uint8_t reg, std::uint8_t primary, std::uint8_t secondary) {
    return static_cast<std::uint8_t>(((reg & primary) ? 0xAA : 0) + ((reg & secondary) ? 0x55 : 0));
}

std::uint8_t bits_of_level(std::uint8_t lvl, std::uint8_t primary, std::uint8_t secondary) {
    // Undoes level(): AAh shifted right by five is 5, whose low two bits are 1, the primary; 55h
    // gives 2, the secondary; FFh gives 3, both. Bit 7 and bits 0 to 4 are ignored, so levels that
    // level() never produces still yield a register.
    switch ((lvl >> 5) & 3) {
    case 1: return primary;
    case 2: return secondary;
    case 3: return static_cast<std::uint8_t>(primary | secondary);
    default: return 0;
    }
}

} // namespace

Rgb ega_levels(std::uint8_t reg) {
    return {level(reg, red_primary, red_secondary), level(reg, green_primary, green_secondary),
            level(reg, blue_primary, blue_secondary)};
}

std::uint8_t ega_register_from_levels(Rgb levels) {
    return static_cast<std::uint8_t>(bits_of_level(levels.red, red_primary, red_secondary) |
                                     bits_of_level(levels.green, green_primary, green_secondary) |
                                     bits_of_level(levels.blue, blue_primary, blue_secondary));
}

std::array<std::uint8_t, 48> ega_colour_map(const std::array<std::uint8_t, 16>& registers) {
    std::array<std::uint8_t, 48> map{};
    for (std::size_t k = 0; k < 16; ++k) {
        const Rgb l = ega_levels(registers[k]);
        map[3 * k] = l.red;
        map[3 * k + 1] = l.green;
        map[3 * k + 2] = l.blue;
    }
    return map;
}

std::array<std::uint8_t, 16> ega_registers_from_map(std::span<const std::uint8_t, 48> map) {
    std::array<std::uint8_t, 16> registers{};
    for (std::size_t k = 0; k < 16; ++k)
        registers[k] = ega_register_from_levels({map[3 * k], map[3 * k + 1], map[3 * k + 2]});
    return registers;
}

const std::array<std::uint8_t, 16>& default_ega_registers() {
    // Entry 6 is 14h, red primary with green secondary, which ega_levels turns into AAh, 55h, 0:
    // brown. The array is static, so the returned reference stays valid.
    static constexpr std::array<std::uint8_t, 16> registers{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    return registers;
}

CgaMapBytes cga_map_bytes(std::uint8_t colour_select, int mode) {
    CgaMapBytes b;
    b.background = static_cast<std::uint8_t>((colour_select & 0x0F) << 4);
    // Bits 4 and 5 move up to bits 5 and 6: colour select 30h gives 60h, which
    // cga_colours_from_map reads back as background 10h and palette 1.
    b.select = mode == 6 ? 0 : static_cast<std::uint8_t>((colour_select & 0x30) << 1);
    return b;
}

CgaColours cga_colours_from_map(std::uint8_t byte16, std::uint8_t byte19) {
    return {static_cast<std::uint8_t>(((byte19 & 0x20) >> 1) | (byte16 >> 4)),
            static_cast<std::uint8_t>((byte19 & 0x40) >> 6)};
}

CgaColours default_cga_colours(int mode) {
    // 30h splits into background 10h and palette 1; 3Fh gives background 1Fh, whose low four bits
    // select white as the mode 6 foreground.
    const std::uint8_t select = mode == 6 ? 0x3F : 0x30;
    return {static_cast<std::uint8_t>(select & 0x1F), static_cast<std::uint8_t>((select >> 5) & 1)};
}

std::array<std::uint8_t, 4> cga_pixel_colours(CgaColours colours, int mode) {
    const std::uint8_t bright = (colours.background & 0x10) ? 8 : 0;
    std::array<std::uint8_t, 4> set{};
    if (mode == 5) set = {0, 3, 4, 7};
    else if (colours.palette & 1) set = {0, 3, 5, 7};
    else set = {0, 2, 4, 6};
    set[0] = static_cast<std::uint8_t>(colours.background & 0x0F);
    // Starts at 1 because the intensity bit must not brighten the background in entry 0. In mode
    // 4, background 10h with palette 1 gives 0, 11, 13, 15.
    for (std::size_t k = 1; k < 4; ++k) set[k] = static_cast<std::uint8_t>(set[k] | bright);
    return set;
}

Rgb rgbi_colour(std::uint8_t colour) {
    // Intensity lifts all three components by 55h, so colour 14 becomes FFh, FFh, 55h.
    const std::uint8_t i = (colour & 8) ? 0x55 : 0;
    Rgb c{static_cast<std::uint8_t>(((colour & 4) ? 0xAA : 0) + i),
          static_cast<std::uint8_t>(((colour & 2) ? 0xAA : 0) + i),
          static_cast<std::uint8_t>(((colour & 1) ? 0xAA : 0) + i)};
    if ((colour & 0x0F) == 6) c.green = 0x55; // the monitor turns dark yellow into brown
    return c;
}

Rgb ega_colour(std::uint8_t reg) {
    return ega_levels(reg);
}

Rgb dac_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto widen = [](std::uint8_t v) {
        v &= 0x3F;
        // Repeating the top two bits at the bottom stretches 0-63 over the whole of 0-255: 63
        // becomes FFh and 32 becomes 82h.
        return static_cast<std::uint8_t>((v << 2) | (v >> 4));
    };
    return {widen(red), widen(green), widen(blue)};
}

// Applying this twice restores the bytes, so the same call serves both writing and decoding.
void complement_bytes(std::span<std::uint8_t> bytes) {
    for (auto& b : bytes) b = static_cast<std::uint8_t>(~b);
}

} // namespace kiv
