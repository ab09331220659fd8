// Picture files for the graphics view's tests, made with the capture
// program's own writer: random pixels of a chosen size and window in any
// picture mode, and what the screen must show of them at a pan position
// (taken from the capture library's whole-picture decoder). Header only.
#pragma once

#include "pc/video.hpp"
#include "picture/byte_source.hpp"
#include "picture/capture_file.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_image.hpp"
#include "picture/picture_modes.hpp"
#include "picture/picture_writer.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kiv::test {

struct TestPicture {
    int mode = 16;
    int width = 0;  // pixels; 0: the mode's screen width
    int height = 0; // rows; 0: the mode's screen height
    int x_min = 0, y_min = 0;
    int spare_bytes = 0; // stored bytes per plane row beyond what the width needs
    std::uint32_t seed = 1;
    int runs = 3; // 1 in `runs` bytes repeats the one before (gives runs to encode)
};

// The file's bytes; run-length for every mode but 19. The rows hold random
// bytes, so pixels past the window's right edge are set too.
inline std::vector<std::uint8_t> make_picture(const TestPicture& s) {
    const PictureMode m = *picture_mode(s.mode);
    const int width = s.width > 0 ? s.width : m.pixels_per_line;
    const int height = s.height > 0 ? s.height : m.lines;
    const int ppb = 8 / m.bits_per_pixel;
    const int bytes = (width + ppb - 1) / ppb + s.spare_bytes;
    std::mt19937 rng(s.seed);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(m.planes) *
                                   static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] =
            (i > 0 && rng() % static_cast<unsigned>(s.runs) == 0) ? rows[i - 1] : static_cast<std::uint8_t>(rng());
    if (s.mode == 19) {
        CaptureHeader h;
        h.x_min = static_cast<std::int16_t>(s.x_min);
        h.y_min = static_cast<std::int16_t>(s.y_min);
        h.x_max = static_cast<std::int16_t>(s.x_min + width - 1);
        h.y_max = static_cast<std::int16_t>(s.y_min + height - 1);
        for (std::size_t k = 0; k < h.colour_table.size(); ++k)
            h.colour_table[k] = static_cast<std::uint8_t>(rng() % 64);
        return write_capture_picture(h, rows);
    }
    PictureHeader h = screen_picture_header(m);
    h.x_min = static_cast<std::int16_t>(s.x_min);
    h.y_min = static_cast<std::int16_t>(s.y_min);
    h.x_max = static_cast<std::int16_t>(s.x_min + width - 1);
    h.y_max = static_cast<std::int16_t>(s.y_min + height - 1);
    h.bytes_per_line = static_cast<std::uint16_t>(bytes);
    if (m.planes == 4) {
        std::array<std::uint8_t, 16> regs{};
        for (auto& r : regs) r = static_cast<std::uint8_t>(rng() % 64);
        h.colour_map = ega_colour_map(regs);
    } else if (s.mode < 7) {
        const CgaMapBytes b = cga_map_bytes(static_cast<std::uint8_t>(rng() % 64), s.mode);
        h.colour_map[0] = b.background;
        h.colour_map[3] = b.select;
    }
    return write_run_length_picture(h, rows, s.mode == 6);
}

// The screen pixel values a view at (x, y) must show: the decoded picture
// inside its window, 0 elsewhere.
class ExpectedView {
public:
    ExpectedView(const std::vector<std::uint8_t>& file, int mode) {
        MemorySource src(file);
        decoded_ = decode_picture(src, mode);
    }
    [[nodiscard]] const PictureDecode& decoded() const { return decoded_; }
    [[nodiscard]] std::uint8_t at(int x, int y) const {
        const auto& img = decoded_.image;
        const int px = x - img.layout.x_min, py = y - img.layout.y_min;
        if (px < 0 || py < 0 || px >= img.width || py >= img.height) return 0;
        return img.value(px, py);
    }
    // First screen pixel that differs, as "(c,r) shown s expected e", or "".
    [[nodiscard]] std::string compare(const pc::Video& v, int x, int y, int screen_w, int screen_h) const {
        for (int r = 0; r < screen_h; ++r) {
            for (int c = 0; c < screen_w; ++c) {
                const std::uint8_t want = at(x + c, y + r);
                const std::uint8_t got = v.pixel(c, r);
                if (got != want)
                    return "(" + std::to_string(c) + "," + std::to_string(r) + ") shown " + std::to_string(got) +
                           " expected " + std::to_string(want);
            }
        }
        return "";
    }

private:
    PictureDecode decoded_;
};

} // namespace kiv::test
