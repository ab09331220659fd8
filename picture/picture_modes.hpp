// The video modes a picture can be shown in, with the geometry of a whole
// screen: what the capture program writes for each and what the decoder
// expects of a picture shown in it.
#pragma once

#include <cstdint>
#include <optional>

namespace kiv {

struct PictureMode {
    int mode = 0; // BIOS mode; 20 stands for the Hercules graphics screen
    int planes = 1;
    int bytes_per_line = 0; // per plane
    int lines = 0;
    int pixels_per_line = 0;
    int bits_per_pixel = 1;
};

// Modes 4, 5, 6, 13, 14, 16, 18, 19 and 20; empty for any other.
[[nodiscard]] std::optional<PictureMode> picture_mode(int mode);

// Mode 19 pictures are the uncompressed 256-colour file, all others run-length.
[[nodiscard]] inline bool is_capture_mode(int mode) {
    return mode == 19;
}

} // namespace kiv
