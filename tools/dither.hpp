// Error diffusion (Floyd and Steinberg) of an image onto a palette: each
// pixel takes the nearest colour and hands its error on to the pixels right
// and below, so areas keep their average colour.
#pragma once

#include "picture/colour_map.hpp"
#include "tools/image_file.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

// One pixel value (an index into `colours`) per pixel, row after row.
[[nodiscard]] std::vector<std::uint8_t> dither(const RgbImage& image, std::span<const Rgb> colours);

} // namespace kiv
