// Whole picture files from screen rows, as the capture program writes them:
// the header, then every row encoded on its own (mode 6 complemented first),
// or for mode 19 the 256-colour file with its pixels as they are.
#pragma once

#include "picture/capture_file.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_modes.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

// The header of a full screen of `mode`: window 0,0 to width-1,height-1,
// resolution width by height, the mode's planes and bytes per line, an
// empty colour map (fill it with ega_colour_map or cga_map_bytes).
[[nodiscard]] PictureHeader screen_picture_header(const PictureMode& mode);

// The file of `rows` (each planes x bytes-per-line bytes, plane after plane,
// as read from video memory). A trailing part row is left out.
[[nodiscard]] std::vector<std::uint8_t> write_run_length_picture(const PictureHeader& header,
                                                                 std::span<const std::uint8_t> rows, bool complement);

// The 256-colour file: header then the pixels unchanged.
[[nodiscard]] std::vector<std::uint8_t> write_capture_picture(const CaptureHeader& header,
                                                              std::span<const std::uint8_t> pixels);

} // namespace kiv
