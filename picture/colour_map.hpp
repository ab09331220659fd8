// Colour conventions of the picture files and the colours the adaptors show.
// A 16-colour picture carries the EGA palette registers as RGB levels; a CGA
// picture carries the colour-select value in two bytes; mode 6 stores its
// bytes complemented. Reading and writing sides sit together so that each
// direction is the other's inverse.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// --- EGA palette registers (bits 2 and 5 red, 1 and 4 green, 0 and 3 blue;
// the lower bit of each pair the primary).

// The colour-map levels of a register: AAh x primary + 55h x secondary each.
[[nodiscard]] Rgb ega_levels(std::uint8_t palette_register);

// The register a colour-map entry stands for: level bits 6 and 5 give none,
// the primary bit, the secondary bit, both.
[[nodiscard]] std::uint8_t ega_register_from_levels(Rgb levels);

// The 48-byte colour map of sixteen registers, and back.
[[nodiscard]] std::array<std::uint8_t, 48> ega_colour_map(const std::array<std::uint8_t, 16>& registers);
[[nodiscard]] std::array<std::uint8_t, 16> ega_registers_from_map(std::span<const std::uint8_t, 48> map);

// The registers the BIOS sets with a 16-colour mode.
[[nodiscard]] const std::array<std::uint8_t, 16>& default_ega_registers();

// --- CGA colour select (port 3D9h; bits 0-3 background or mode 6 foreground,
// bit 4 intensity of the 320-pixel colours, bit 5 palette select).

// The two colour-map bytes of a CGA picture (byte 0 and byte 3 of the map,
// file bytes 16 and 19) from the colour-select value. Mode 6 writes byte 3 as 0.
struct CgaMapBytes {
    std::uint8_t background = 0; // file byte 16
    std::uint8_t select = 0;     // file byte 19
};
[[nodiscard]] CgaMapBytes cga_map_bytes(std::uint8_t colour_select, int mode);

// What the viewer hands to INT 10h function 0Bh: the background value
// (with the intensity bit in bit 4) and the palette number.
struct CgaColours {
    std::uint8_t background = 0;
    std::uint8_t palette = 0;
    friend bool operator==(const CgaColours&, const CgaColours&) = default;
};
[[nodiscard]] CgaColours cga_colours_from_map(std::uint8_t byte16, std::uint8_t byte19);

// The colours the BIOS sets with the mode (colour select 30h in modes 4 and 5,
// 3Fh in mode 6).
[[nodiscard]] CgaColours default_cga_colours(int mode);

// The four colours of a 320-pixel CGA screen, pixel values 0-3. Mode 5 has
// the colour burst off, which an RGB monitor shows as cyan, red and white
// whatever the palette select says.
[[nodiscard]] std::array<std::uint8_t, 4> cga_pixel_colours(CgaColours colours, int mode);

// --- Colours on screen.

// The sixteen RGBI colours (brown for 6).
[[nodiscard]] Rgb rgbi_colour(std::uint8_t colour);

// The colour of a 6-bit EGA colour value (a palette register's contents).
[[nodiscard]] Rgb ega_colour(std::uint8_t palette_register);

// A 6-bit video DAC entry as 8-bit levels.
[[nodiscard]] Rgb dac_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Mode 6 pictures store the complement of video memory.
void complement_bytes(std::span<std::uint8_t> bytes);

} // namespace kiv
