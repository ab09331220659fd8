// Header checks, colours and row-by-row decoding of a picture into pixels.
#include "picture/picture_image.hpp"

#include "picture/capture_file.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_modes.hpp"

#include <algorithm>

namespace kiv {

// Turns a picture file into pixel values and colours for one video mode. read_picture_layout picks
// the header reader by mode, fills a PictureLayout and checks the window against the row size and
// the pixel limit. decode_picture allocates only after those checks pass, then runs the decoder a
// row at a time, and extract_row gathers the bits of each pixel from the planes. PictureImage::rgb
// finally looks the values up in the layout's colour table.
const char* describe(PictureError error) {
    switch (error) {
    case PictureError::none: return "no error";
    case PictureError::short_header: return "picture header too short";
    case PictureError::not_run_length: return "not a run-length picture";
    case PictureError::not_capture_file: return "not a 256-colour picture";
    case PictureError::unsuitable_mode: return "picture does not suit the video mode";
    case PictureError::bad_window: return "picture window does not fit its rows";
    case PictureError::too_large: return "picture too large";
    case PictureError::truncated: return "picture data ends early";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "unknown picture error";
}

int PictureLayout::width() const {
    return window_width(x_min, x_max);
}
int PictureLayout::height() const {
    return window_height(y_min, y_max);
}

namespace {

// Besides matching the file to the screen, this limits run-length pictures to 1 or 2 bits per
// pixel, so the later division by bits_per_pixel never meets zero and a pixel never straddles two
// bytes. Mode 19 is absent because read_capture_layout sets its planes and bits itself.
bool suits_mode(int mode, int planes, int bits) {
    switch (mode) {
    case 4:
    case 5: return planes == 1 && bits == 2;
    case 6:
    case 20: return planes == 1 && bits == 1;
    case 13:
    case 14:
    case 16:
    case 18: return planes == 4 && bits == 1;
    default: return false;
    }
}

PictureError read_capture_layout(ByteSource& source, PictureLayout& layout) {
    std::array<std::uint8_t, capture_header_size> bytes{};
    const std::size_t got = source.read_at(0, bytes);
    // Only bytes actually read are examined. A file too short to hold the magic skips this test
    // and goes on to the header decode.
    if (got >= capture_magic.size() && !is_capture_file(std::span(bytes).first(got)))
        return PictureError::not_capture_file;
    const auto header = decode_capture_header(std::span(bytes).first(got));
    if (!header) return PictureError::short_header;
    layout.coding = PictureCoding::raw;
    layout.bits_per_pixel = 8;
    layout.planes = 1;
    layout.x_min = header->x_min;
    layout.y_min = header->y_min;
    layout.x_max = header->x_max;
    layout.y_max = header->y_max;
    // These rows carry no padding, so a row is as many bytes as the window is wide. An empty
    // window gives 0 here and is refused by read_picture_layout.
    layout.bytes_per_line = layout.width();
    layout.data_offset = capture_header_size;
    layout.colour_map_valid = true;
    layout.colour_count = 256;
    for (std::size_t k = 0; k < 256; ++k) {
        const auto* e = &header->colour_table[3 * k];
        layout.colours[k] = dac_colour(e[0], e[1], e[2]);
    }
    return PictureError::none;
}

// Needs mode, planes and colour_map_valid already set, and colour_count still 0, because two of
// the branches append from that count.
void set_run_length_colours(const PictureHeader& header, PictureLayout& layout) {
    const int mode = layout.mode;
    if (layout.planes == 4) {
        layout.ega_registers = layout.colour_map_valid
                                   ? ega_registers_from_map(std::span<const std::uint8_t, 48>(header.colour_map))
                                   : default_ega_registers();
        // A four-plane pixel value indexes the registers directly, so the sixteen colours must be
        // appended in register order.
        for (std::uint8_t reg : layout.ega_registers) layout.colours[layout.colour_count++] = ega_colour(reg);
    } else if (mode == 20) {
        // Value 0 keeps the table's initial black. The file's colour map is not consulted in this
        // mode.
        layout.colours[1] = Rgb{0xFF, 0xFF, 0xFF};
        layout.colour_count = 2;
    } else {
        // Entries 0 and 3 of the map are file bytes 16 and 19, since the map starts at offset 16.
        layout.cga = layout.colour_map_valid ? cga_colours_from_map(header.colour_map[0], header.colour_map[3])
                                             : default_cga_colours(mode);
        // Most two-colour files of other programs leave byte 16 at 0, which
        // in 640-pixel mode would be a black foreground: they keep the mode's
        // white. A capture's colour is never 0 on a screen that showed anything.
        if (mode == 6 && (layout.cga.background & 0x0F) == 0) layout.cga = default_cga_colours(mode);
        if (mode == 6) {
            // In 640-pixel mode the colour select gives the foreground; 0 is black.
            layout.colours[1] = rgbi_colour(static_cast<std::uint8_t>(layout.cga.background & 0x0F));
            layout.colour_count = 2;
        } else {
            for (std::uint8_t c : cga_pixel_colours(layout.cga, mode))
                layout.colours[layout.colour_count++] = rgbi_colour(c);
        }
    }
}

PictureError read_run_length_layout(ByteSource& source, PictureLayout& layout) {
    std::array<std::uint8_t, picture_header_size> bytes{};
    // A short read is not an error in itself: decode_picture_header accepts 68 bytes or more,
    // while the data offset stays at 128 whatever was read.
    const std::size_t got = source.read_at(0, bytes);
    const auto header = decode_picture_header(std::span(bytes).first(got));
    if (!header) return PictureError::short_header;
    if (header->manufacturer != picture_manufacturer || header->encoding != picture_run_length)
        return PictureError::not_run_length;
    layout.coding = PictureCoding::run_length;
    layout.bits_per_pixel = header->bits_per_pixel;
    layout.planes = header->planes;
    layout.bytes_per_line = header->bytes_per_line;
    layout.x_min = header->x_min;
    layout.y_min = header->y_min;
    layout.x_max = header->x_max;
    layout.y_max = header->y_max;
    layout.data_offset = picture_header_size;
    layout.colour_map_valid = header->version == picture_version_with_map;
    // Must come before the colours are set, which branch on the plane count and mode and assume
    // that the two agree.
    if (!suits_mode(layout.mode, layout.planes, layout.bits_per_pixel)) return PictureError::unsuitable_mode;
    set_run_length_colours(*header, layout);
    return PictureError::none;
}

} // namespace

PictureError read_picture_layout(ByteSource& source, int mode, PictureLayout& layout) {
    // Clears whatever an earlier picture left, above all colour_count. After an error the layout
    // may be partly filled and should not be used.
    layout = PictureLayout{};
    layout.mode = mode;
    if (!picture_mode(mode)) return PictureError::unsuitable_mode;
    const PictureError error =
        is_capture_mode(mode) ? read_capture_layout(source, layout) : read_run_length_layout(source, layout);
    if (error != PictureError::none) return error;
    const int width = layout.width();
    const int height = layout.height();
    if (width == 0 || height == 0) return PictureError::bad_window;
    // Every pixel of the window must lie in the stored bytes of its row.
    const long long stored_pixels = static_cast<long long>(layout.bytes_per_line) * 8 / layout.bits_per_pixel;
    // At 80 bytes per line and 2 bits per pixel a row stores 80 * 8 / 2 = 320 pixels, so a width
    // of 320 passes and 321 is refused. This keeps extract_row inside its row.
    if (stored_pixels < width) return PictureError::bad_window;
    // The limit itself is allowed: 4096 by 4096 is exactly 1 << 24 pixels.
    if (std::size_t(width) * std::size_t(height) > picture_max_pixels) return PictureError::too_large;
    return PictureError::none;
}

std::vector<std::uint8_t> PictureImage::rgb() const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 3);
    for (std::uint8_t v : pixels) {
        // The table has 256 entries, so no byte value can index past it.
        const Rgb c = layout.colours[v];
        out.push_back(c.red);
        out.push_back(c.green);
        out.push_back(c.blue);
    }
    return out;
}

namespace {

// Pixel values of one decoded row (planes one after the other).
void extract_row(const PictureLayout& layout, std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    const auto line = std::size_t(layout.bytes_per_line);
    const int bits = layout.bits_per_pixel;
    const auto mask = static_cast<std::uint8_t>((1u << bits) - 1);
    for (std::size_t x = 0; x < out.size(); ++x) {
        const std::size_t bit = x * std::size_t(bits);
        const std::size_t byte = bit / 8;
        // The leftmost pixel sits in the highest bits. With 2 bits per pixel, x = 1 starts at bit
        // 2 of byte 0 and needs a shift of 8 - 2 - 2 = 4.
        const auto shift = static_cast<unsigned>(8 - bits - int(bit % 8));
        std::uint8_t value = 0;
        // Going from the last plane down leaves plane 0 in the lowest bit: bits 1, 0, 1, 0 in
        // planes 0 to 3 build up 0, 1, 2, 5.
        for (int p = layout.planes - 1; p >= 0; --p) {
            const auto part = static_cast<std::uint8_t>((row[std::size_t(p) * line + byte] >> shift) & mask);
            value = static_cast<std::uint8_t>((value << bits) | part);
        }
        out[x] = value;
    }
}

} // namespace

PictureDecode decode_picture(ByteSource& source, int mode) {
    PictureDecode result;
    PictureLayout layout;
    result.error = read_picture_layout(source, mode, layout);
    if (result.error != PictureError::none) return result;

    PictureImage& image = result.image;
    image.width = layout.width();
    image.height = layout.height();
    // Zero-filled so that rows missing from a truncated file read as pixel value 0.
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);

    std::array<std::uint8_t, 4096> buffer{};
    RunLengthDecoder decoder(source, buffer, layout.coding);
    decoder.restart(layout.data_offset);
    std::vector<std::uint8_t> row(layout.row_size());
    for (int y = 0; y < image.height; ++y) {
        // A row that comes up short is dropped whole, as its later planes may be missing; the rows
        // before it stay in the image.
        if (decoder.produce(row) < row.size()) {
            result.error = PictureError::truncated;
            break;
        }
        // Has to happen before the bits are taken out, because the complement applies to the
        // stored bytes.
        if (mode == 6) complement_bytes(row);
        extract_row(
            layout, row,
            std::span(image.pixels).subspan(std::size_t(y) * std::size_t(image.width), std::size_t(image.width)));
    }
    // Also reached after a truncated row, so a partial image still has its colours. The layout is
    // not used again after the move.
    image.layout = std::move(layout);
    return result;
}

} // namespace kiv
