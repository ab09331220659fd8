// The table of picture modes.
#include "picture/picture_modes.hpp"

#include <array>

namespace kiv {

// Looks up a mode's screen geometry in a fixed table by linear search. In each row bytes per line
// * 8 / bits per pixel equals the pixels per line, as in 90 * 8 / 1 = 720.
std::optional<PictureMode> picture_mode(int mode) {
    static constexpr std::array<PictureMode, 9> modes{{
        {4, 1, 80, 200, 320, 2},
        {5, 1, 80, 200, 320, 2},
        {6, 1, 80, 200, 640, 1},
        {13, 4, 40, 200, 320, 1},
        {14, 4, 80, 200, 640, 1},
        {16, 4, 80, 350, 640, 1},
        {18, 4, 80, 480, 640, 1},
        {19, 1, 320, 200, 320, 8},
        {20, 1, 90, 348, 720, 1},
    }};
    for (const auto& m : modes)
        if (m.mode == mode) return m;
    return std::nullopt;
}

} // namespace kiv
