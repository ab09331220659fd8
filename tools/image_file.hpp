// Ordinary image files (PNG, JPEG, GIF, BMP, PPM/PGM) read into 8-bit RGB
// pixels with stb_image, and scaled to fit a screen with stb_image_resize.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes a pixel, row after row

    [[nodiscard]] const std::uint8_t* pixel(int x, int y) const {
        return rgb.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

// The image, or empty with the reason in `error`.
[[nodiscard]] std::optional<RgbImage> load_image(const std::filesystem::path& path, std::string& error);

// The image scaled to the largest size within width x height that keeps its
// proportions (pixels taken as square); an image that fits is returned as is.
[[nodiscard]] RgbImage scale_to_fit(const RgbImage& image, int width, int height);

} // namespace kiv
