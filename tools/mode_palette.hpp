// The colours a picture of each video mode can use, chosen for one image:
// the best of the fixed CGA colour sets (modes 4, 5, 6), the best 16 of the
// EGA's 64 colours (modes 13-18) and the best 256 DAC colours (mode 19).
// Each colour is the one the viewer shows for that pixel value.
#pragma once

#include "picture/colour_map.hpp"
#include "tools/image_file.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

struct ModePalette {
    int mode = 0;
    std::vector<Rgb> colours;                     // colour of each pixel value
    std::uint8_t colour_select = 0;               // modes 4, 5, 6: the CGA colour-select value
    std::array<std::uint8_t, 16> ega_registers{}; // modes 13-18
    std::array<std::uint8_t, 768> dac{};          // mode 19: 6-bit red, green, blue of each value
};

// The modes kivpic writes: 4, 5, 6, 13, 14, 16, 18 and 19.
[[nodiscard]] bool picture_mode_supported(int mode);

[[nodiscard]] ModePalette choose_palette(const RgbImage& image, int mode);

// At most `count` representative colours of the samples (median cut: each
// box split at the median of its widest component), as box means.
[[nodiscard]] std::vector<Rgb> median_cut(std::vector<Rgb> samples, std::size_t count);

// Squared distance, with the eye's weights for red, green and blue.
[[nodiscard]] int colour_distance(const Rgb& a, int r, int g, int b);

} // namespace kiv
