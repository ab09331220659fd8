// Building picture files in memory; the capture program writes them out in
// pieces, the tests use them whole.
#include "picture/picture_writer.hpp"

#include "picture/run_length_encoder.hpp"

#include <algorithm>

namespace kiv {

// Builds complete picture files in memory. A caller makes a header from a mode, fills in the
// colour map if one is wanted, and passes it with the screen rows to write_run_length_picture,
// which appends the codes behind the header through a VectorSink. write_capture_picture only joins
// header and pixels.
PictureHeader screen_picture_header(const PictureMode& mode) {
    PictureHeader h;
    h.bits_per_pixel = static_cast<std::uint8_t>(mode.bits_per_pixel);
    h.x_max = static_cast<std::int16_t>(mode.pixels_per_line - 1);
    h.y_max = static_cast<std::int16_t>(mode.lines - 1);
    h.horizontal_resolution = static_cast<std::int16_t>(mode.pixels_per_line);
    h.vertical_resolution = static_cast<std::int16_t>(mode.lines);
    h.planes = static_cast<std::uint8_t>(mode.planes);
    h.bytes_per_line = static_cast<std::uint16_t>(mode.bytes_per_line);
    return h;
}

namespace {

// Holds a reference to the caller's vector, so that vector must outlive the sink.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }

private:
    std::vector<std::uint8_t>& out_;
};

} // namespace

std::vector<std::uint8_t> write_run_length_picture(const PictureHeader& header, std::span<const std::uint8_t> rows,
                                                   bool complement) {
    const auto head = encode_picture_header(header);
    std::vector<std::uint8_t> out(head.begin(), head.end());
    const std::size_t row_size = std::size_t{header.planes} * header.bytes_per_line;
    // Without this, the loop below would step by 0 and never end; the result is the header alone.
    if (row_size == 0) return out;
    // The capture program's work buffer: 6720 bytes, one row of it for the
    // screen row, the rest for codes.
    constexpr std::size_t work_size = 6720;
    // Never smaller than 2 bytes, even when the row leaves no room: a 320-byte row leaves 6400 for
    // codes, while a row of 6719 bytes or more gets 2.
    std::vector<std::uint8_t> codes(row_size + 2 > work_size ? 2 : work_size - row_size);
    VectorSink sink(out);
    BufferedRowEncoder encoder(codes, sink);
    std::vector<std::uint8_t> row(row_size);
    for (std::size_t at = 0; at + row_size <= rows.size(); at += row_size) {
        // Works on a copy, so complementing does not alter the caller's rows.
        row.assign(rows.begin() + static_cast<std::ptrdiff_t>(at),
                   rows.begin() + static_cast<std::ptrdiff_t>(at + row_size));
        if (complement) complement_bytes(row);
        encoder.encode_row(row);
    }
    (void)encoder.finish(); // the vector sink never fails
    return out;
}

// The pixel count is not compared with the header's window; the caller must pass matching data.
std::vector<std::uint8_t> write_capture_picture(const CaptureHeader& header, std::span<const std::uint8_t> pixels) {
    const auto head = encode_capture_header(header);
    std::vector<std::uint8_t> out(head.size() + pixels.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(pixels.begin(), pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

} // namespace kiv
