// Reading and scaling through stb: the library's own buffers are copied out
// and freed at once, so nothing of it outlives a call.
#include "tools/image_file.hpp"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstring>

namespace kiv {

std::optional<RgbImage> load_image(const std::filesystem::path& path, std::string& error) {
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (data == nullptr) {
        const char* why = stbi_failure_reason();
        error = why != nullptr ? why : "unreadable";
        return std::nullopt;
    }
    RgbImage image;
    image.width = w;
    image.height = h;
    image.rgb.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    stbi_image_free(data);
    return image;
}

RgbImage scale_to_fit(const RgbImage& image, int width, int height) {
    if (image.width <= width && image.height <= height) return image;
    // The larger of the two reductions, in integers so that one side is exact.
    int w = width;
    int h = static_cast<int>((static_cast<long long>(image.height) * width + image.width / 2) / image.width);
    if (h > height) {
        h = height;
        w = static_cast<int>((static_cast<long long>(image.width) * height + image.height / 2) / image.height);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    RgbImage out;
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (stbir_resize_uint8(image.rgb.data(), image.width, image.height, 0, out.rgb.data(), w, h, 0, 3) == 0)
        return image;
    return out;
}

} // namespace kiv
