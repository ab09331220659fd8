// The 256-colour picture file of VGA mode 19: "KIV0", the window at the same
// offsets as in the run-length header, 256 DAC entries of 6-bit levels, then
// one byte per pixel without compression.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

inline constexpr std::size_t capture_header_size = 780; // pixels start here
inline constexpr std::size_t colour_table_size = 768;
inline constexpr std::array<std::uint8_t, 4> capture_magic{'K', 'I', 'V', '0'};

struct CaptureHeader {
    std::array<std::uint8_t, 4> magic = capture_magic;          // 0: "KIV0"
    std::int16_t x_min = 0;                                     // 4
    std::int16_t y_min = 0;                                     // 6
    std::int16_t x_max = 319;                                   // 8
    std::int16_t y_max = 199;                                   // 10
    std::array<std::uint8_t, colour_table_size> colour_table{}; // 12: 256 x red, green, blue, 0-63
};

// The first four bytes are "KIV0".
[[nodiscard]] bool is_capture_file(std::span<const std::uint8_t> bytes);

// Empty when fewer than 780 bytes are given or the magic is wrong.
[[nodiscard]] std::optional<CaptureHeader> decode_capture_header(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::array<std::uint8_t, capture_header_size> encode_capture_header(const CaptureHeader& header);

} // namespace kiv
