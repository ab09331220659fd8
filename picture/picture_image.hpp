// A picture file as the pixels it shows in a given video mode: the header is
// checked against the mode, the data decoded row by row through the bounded
// decoder, and each pixel value given the colour the viewer would set up for
// it (colour map of a version 5 file, else the mode's default colours). Used
// by the tests now and by the renderer and viewer.
#pragma once

#include "picture/byte_source.hpp"
#include "picture/colour_map.hpp"
#include "picture/run_length_decoder.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kiv {

enum class PictureError {
    none,
    short_header,     // fewer header bytes than the file kind needs
    not_run_length,   // manufacturer not 0Ah or encoding not 1
    not_capture_file, // mode 19 without "KIV0"
    unsuitable_mode,  // an unknown mode, or planes and bits that do not fit it
    bad_window,       // empty window, or rows too short for its width
    too_large,        // more pixels than a picture may have here
    truncated,        // the data ends before the last row
};

[[nodiscard]] const char* describe(PictureError error);

// What the header says and what the viewer sets up from it. It holds no
// allocated memory, so resident code can fill one during a pop-up.
struct PictureLayout {
    int mode = 0;
    PictureCoding coding = PictureCoding::run_length;
    int bits_per_pixel = 1;
    int planes = 1;
    int bytes_per_line = 0; // per plane
    std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::uint64_t data_offset = 0;
    bool colour_map_valid = false;                // version 5 (or a 256-colour file)
    std::array<std::uint8_t, 16> ega_registers{}; // 4-plane modes
    CgaColours cga{};                             // modes 4, 5, 6
    std::array<Rgb, 256> colours{};               // colour of each pixel value...
    std::size_t colour_count = 0;                 // ...of this many values

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    [[nodiscard]] std::size_t row_size() const { return std::size_t(planes) * std::size_t(bytes_per_line); }
};

// Reads and checks the header of a picture to be shown in `mode`.
[[nodiscard]] PictureError read_picture_layout(ByteSource& source, int mode, PictureLayout& layout);

struct PictureImage {
    PictureLayout layout;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // pixel values as in video memory, row after row

    [[nodiscard]] std::uint8_t value(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    [[nodiscard]] Rgb colour(int x, int y) const { return layout.colours[value(x, y)]; }
    // 3 bytes per pixel, red, green, blue, row after row.
    [[nodiscard]] std::vector<std::uint8_t> rgb() const;
};

// The pictures's pixels. On `truncated` the image holds the rows that were
// complete, the rest 0; on other errors it is empty.
struct PictureDecode {
    PictureError error = PictureError::none;
    PictureImage image;
};

// Pictures of more pixels than this are refused (a lying header must not
// make the decoder allocate without bound).
inline constexpr std::size_t picture_max_pixels = std::size_t{1} << 24;

[[nodiscard]] PictureDecode decode_picture(ByteSource& source, int mode);

} // namespace kiv
