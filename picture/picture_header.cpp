// Field-by-field coding of the run-length picture header.
#include "picture/picture_header.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {

// Converts between the raw bytes of a run-length header and a PictureHeader, using the same
// offsets in both directions so that an encoded header decodes to equal fields. Decoding checks
// only the length; whether the manufacturer, encoding and version are acceptable is left to the
// caller. The window helpers turn inclusive corner coordinates into sizes.
std::optional<PictureHeader> decode_picture_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < picture_header_read_size) return std::nullopt;
    PictureHeader h;
    h.manufacturer = bytes[0];
    h.version = bytes[1];
    h.encoding = bytes[2];
    h.bits_per_pixel = bytes[3];
    h.x_min = le::get_signed16(bytes, 4);
    h.y_min = le::get_signed16(bytes, 6);
    h.x_max = le::get_signed16(bytes, 8);
    h.y_max = le::get_signed16(bytes, 10);
    h.horizontal_resolution = le::get_signed16(bytes, 12);
    h.vertical_resolution = le::get_signed16(bytes, 14);
    std::copy_n(bytes.begin() + 16, colour_map_size, h.colour_map.begin());
    h.reserved = bytes[64];
    h.planes = bytes[65];
    h.bytes_per_line = le::get16(bytes, 66);
    // With 68 to 127 bytes the filler keeps its zeros; a partly present filler is not copied.
    if (bytes.size() >= picture_header_size) std::copy_n(bytes.begin() + 68, h.filler.size(), h.filler.begin());
    return h;
}

std::array<std::uint8_t, picture_header_size> encode_picture_header(const PictureHeader& h) {
    std::array<std::uint8_t, picture_header_size> out{};
    std::span<std::uint8_t> b(out);
    b[0] = h.manufacturer;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits_per_pixel;
    le::put_signed16(b, 4, h.x_min);
    le::put_signed16(b, 6, h.y_min);
    le::put_signed16(b, 8, h.x_max);
    le::put_signed16(b, 10, h.y_max);
    le::put_signed16(b, 12, h.horizontal_resolution);
    le::put_signed16(b, 14, h.vertical_resolution);
    std::copy(h.colour_map.begin(), h.colour_map.end(), out.begin() + 16);
    b[64] = h.reserved;
    b[65] = h.planes;
    le::put16(b, 66, h.bytes_per_line);
    std::copy(h.filler.begin(), h.filler.end(), out.begin() + 68);
    return out;
}

// Looks at less than decode_picture_header needs, so a true result does not promise that the
// header can be decoded.
bool is_run_length_picture(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == picture_manufacturer && bytes[2] == picture_run_length;
}

int window_width(std::int16_t x_min, std::int16_t x_max) {
    // Both corners belong to the window, so 0 to 319 is 320 pixels. The subtraction is done in
    // int, so even -32768 to 32767 gives 65536 without overflow.
    return x_max < x_min ? 0 : x_max - x_min + 1;
}

int window_height(std::int16_t y_min, std::int16_t y_max) {
    return y_max < y_min ? 0 : y_max - y_min + 1;
}

} // namespace kiv
