// Pixel values packed into the picture file of a mode: the run-length file
// (bits per pixel and planes of the mode, colour map from the palette) or,
// for mode 19, the 256-colour "KIV0" file.
#pragma once

#include "tools/mode_palette.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

// Pictures are at most this wide and tall: the window is 16-bit signed.
inline constexpr int largest_picture_side = 32767;

// `pixels`: one value per pixel, row after row, width x height.
[[nodiscard]] std::vector<std::uint8_t> picture_file(std::span<const std::uint8_t> pixels, int width, int height,
                                                     const ModePalette& palette);

} // namespace kiv
