// Colour conversions between the terminal's colour numbers and the PC's.
#include "terminal/pc_colours.hpp"

namespace kiv::session {

namespace {
// The ANSI order puts red first, the PC's blue: bits 0 and 2 swap.
constexpr std::uint8_t swap_red_blue(std::uint8_t n) {
    return static_cast<std::uint8_t>((n & 0x0A) | ((n & 1) << 2) | ((n & 4) >> 2));
}
} // namespace

std::uint8_t ansi_to_pc(std::uint8_t ansi) {
    return swap_red_blue(static_cast<std::uint8_t>(ansi & 15));
}
std::uint8_t pc_to_ansi(std::uint8_t pc) {
    return swap_red_blue(static_cast<std::uint8_t>(pc & 15));
}

std::uint8_t nearest_pc_colour(Colour c) {
    // Weighted distance: the eye is most sensitive to green, least to blue.
    std::uint8_t best = 0;
    long best_distance = -1;
    for (std::size_t i = 0; i < pc_colours.size(); ++i) {
        const long dr = long{c.r} - pc_colours[i].r;
        const long dg = long{c.g} - pc_colours[i].g;
        const long db = long{c.b} - pc_colours[i].b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

} // namespace kiv::session
