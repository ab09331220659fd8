// The 128-byte header of a run-length picture file. Every field is read and
// written one by one at its offset, so the record never depends on how the
// compiler lays out a struct; readers need only the first 68 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

inline constexpr std::size_t picture_header_size = 128;     // data starts here
inline constexpr std::size_t picture_header_read_size = 68; // what readers need
inline constexpr std::size_t colour_map_size = 48;
inline constexpr std::uint8_t picture_manufacturer = 0x0A;
inline constexpr std::uint8_t picture_version_with_map = 5;
inline constexpr std::uint8_t picture_run_length = 1;

struct PictureHeader {
    std::uint8_t manufacturer = picture_manufacturer;       // 0: must be 0Ah
    std::uint8_t version = picture_version_with_map;        // 1: 5 = colour map valid
    std::uint8_t encoding = picture_run_length;             // 2: must be 1
    std::uint8_t bits_per_pixel = 1;                        // 3: per plane
    std::int16_t x_min = 0;                                 // 4
    std::int16_t y_min = 0;                                 // 6
    std::int16_t x_max = 0;                                 // 8
    std::int16_t y_max = 0;                                 // 10
    std::int16_t horizontal_resolution = 0;                 // 12: screen width in pixels
    std::int16_t vertical_resolution = 0;                   // 14: screen height in pixels
    std::array<std::uint8_t, colour_map_size> colour_map{}; // 16: 16 x red, green, blue
    std::uint8_t reserved = 0;                              // 64
    std::uint8_t planes = 1;                                // 65
    std::uint16_t bytes_per_line = 0;                       // 66: per plane
    std::array<std::uint8_t, 60> filler{};                  // 68
};

// Decodes the header from at least 68 bytes; the filler is taken when the
// bytes reach that far. Empty when fewer than 68 bytes are given.
[[nodiscard]] std::optional<PictureHeader> decode_picture_header(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::array<std::uint8_t, picture_header_size> encode_picture_header(const PictureHeader& header);

// Byte 0 is 0Ah and byte 2 is 1: a run-length picture (needs 3 bytes).
[[nodiscard]] bool is_run_length_picture(std::span<const std::uint8_t> bytes);

// Pixels per row and rows of the header's window; 0 when the window is empty
// (a maximum below its minimum).
[[nodiscard]] int window_width(std::int16_t x_min, std::int16_t x_max);
[[nodiscard]] int window_height(std::int16_t y_min, std::int16_t y_max);

} // namespace kiv
