// Fuzz target for the picture readers: any bytes, read as a picture in every
// mode and as kivmode's header. Nothing may crash or read out of bounds, and
// a decoded image must be as large as its window says.
#include "picture/capture_file.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_image.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)kiv::decode_picture_header(bytes);
    (void)kiv::decode_capture_header(bytes);
    for (int mode : {4, 5, 6, 13, 16, 19, 20}) {
        kiv::MemorySource source(bytes);
        const auto result = kiv::decode_picture(source, mode);
        if (result.error != kiv::PictureError::none && result.error != kiv::PictureError::truncated) continue;
        const auto& image = result.image;
        if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) std::abort();
        for (std::uint8_t v : image.pixels)
            if (v >= image.layout.colour_count) std::abort();
    }
    return 0;
}
