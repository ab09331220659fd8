// Field-by-field coding of the 256-colour capture file header.
#include "picture/capture_file.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {

// Converts the capture header between file bytes and CaptureHeader field by field, so struct
// padding plays no part. Decoding and encoding must keep the same offsets: window corners at 4, 6,
// 8 and 10, colour table at 12.
bool is_capture_file(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= capture_magic.size() &&
           std::equal(capture_magic.begin(), capture_magic.end(), bytes.begin());
}

std::optional<CaptureHeader> decode_capture_header(std::span<const std::uint8_t> bytes) {
    // The size check covers all the fixed offsets read below, as 12 + 768 = 780.
    if (bytes.size() < capture_header_size || !is_capture_file(bytes)) return std::nullopt;
    CaptureHeader h;
    h.x_min = le::get_signed16(bytes, 4);
    h.y_min = le::get_signed16(bytes, 6);
    h.x_max = le::get_signed16(bytes, 8);
    h.y_max = le::get_signed16(bytes, 10);
    std::copy_n(bytes.begin() + 12, colour_table_size, h.colour_table.begin());
    return h;
}

std::array<std::uint8_t, capture_header_size> encode_capture_header(const CaptureHeader& h) {
    std::array<std::uint8_t, capture_header_size> out{};
    std::span<std::uint8_t> b(out);
    // Writes the header's own magic, so a changed one yields bytes that decode_capture_header
    // refuses.
    std::copy(h.magic.begin(), h.magic.end(), out.begin());
    le::put_signed16(b, 4, h.x_min);
    le::put_signed16(b, 6, h.y_min);
    le::put_signed16(b, 8, h.x_max);
    le::put_signed16(b, 10, h.y_max);
    std::copy(h.colour_table.begin(), h.colour_table.end(), out.begin() + 12);
    return out;
}

} // namespace kiv
