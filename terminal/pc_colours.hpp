// The sixteen colours of a PC colour adaptor, and how the colours of a
// terminal (the eight ANSI colours and their bright forms, the 256-colour
// cube, 24-bit colour) come down to them and go back out.
#pragma once

#include <array>
#include <cstdint>

namespace kiv::session {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Colour, Colour) = default;
};

// The PC's colours in their attribute order (0 black, 1 blue, 2 green ... 15 white).
inline constexpr std::array<Colour, 16> pc_colours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue ...) and
// PC colour numbers, both 0-15 with bit 3 for the bright half.
[[nodiscard]] std::uint8_t ansi_to_pc(std::uint8_t ansi);
[[nodiscard]] std::uint8_t pc_to_ansi(std::uint8_t pc);

// The PC colour nearest to a 24-bit colour.
[[nodiscard]] std::uint8_t nearest_pc_colour(Colour c);

} // namespace kiv::session
