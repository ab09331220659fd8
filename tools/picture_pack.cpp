// Rows are packed as video memory holds them (leftmost pixel in the high
// bits, plane k holding bit k of each value); the writers of the picture
// library encode them, complementing mode 6 as its files require.
#include "tools/picture_pack.hpp"

#include "picture/picture_modes.hpp"
#include "picture/picture_writer.hpp"

namespace kiv {

std::vector<std::uint8_t> picture_file(std::span<const std::uint8_t> pixels, int width, int height,
                                       const ModePalette& palette) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (palette.mode == 19) {
        CaptureHeader header;
        header.x_max = static_cast<std::int16_t>(width - 1);
        header.y_max = static_cast<std::int16_t>(height - 1);
        std::copy(palette.dac.begin(), palette.dac.end(), header.colour_table.begin());
        return write_capture_picture(header, pixels.first(w * h));
    }
    const auto mode = picture_mode(palette.mode);
    if (!mode) return {};
    PictureHeader header = screen_picture_header(*mode);
    const int bits = mode->bits_per_pixel;
    const auto planes = static_cast<std::size_t>(mode->planes);
    // Bytes per plane row, even as other programs write them.
    std::size_t line = (w * static_cast<std::size_t>(bits) + 7) / 8;
    line += line & 1;
    header.x_max = static_cast<std::int16_t>(width - 1);
    header.y_max = static_cast<std::int16_t>(height - 1);
    header.bytes_per_line = static_cast<std::uint16_t>(line);
    if (planes == 4) {
        header.colour_map = ega_colour_map(palette.ega_registers);
    } else {
        const CgaMapBytes cga = cga_map_bytes(palette.colour_select, palette.mode);
        header.colour_map[0] = cga.background;
        header.colour_map[3] = cga.select;
    }
    std::vector<std::uint8_t> rows(h * planes * line, 0);
    const int per_byte = 8 / bits;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = rows.data() + y * planes * line;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t v = pixels[y * w + x];
            if (planes == 4) {
                for (std::size_t k = 0; k < 4; ++k)
                    if ((v >> k) & 1) row[k * line + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                const int shift = 8 - bits * (1 + static_cast<int>(x % static_cast<std::size_t>(per_byte)));
                row[x / static_cast<std::size_t>(per_byte)] |=
                    static_cast<std::uint8_t>((v & ((1 << bits) - 1)) << shift);
            }
        }
    }
    return write_run_length_picture(header, rows, palette.mode == 6);
}

} // namespace kiv
