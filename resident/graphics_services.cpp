// Graphics-memory helpers of the picture display: the Hercules graphics
// switch, one scan line written in the layout of each adaptor (planes,
// linear, interleaved banks), and rectangle moves inside video memory.
#include "resident/services.hpp"

#include "pc/layout.hpp"

namespace kiv {
namespace {

constexpr std::uint8_t hercules_crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};

// Where row y, byte x of a mode lies in its segment.
std::uint32_t graphics_offset(bool linear, std::uint16_t bytes_per_line, std::uint16_t x, std::uint16_t y) {
    if (linear) return std::uint32_t{y} * bytes_per_line + x;
    if (bytes_per_line == 90)
        return 0x2000u * (y & 3u) + std::uint32_t{static_cast<std::uint16_t>(y >> 2)} * bytes_per_line + x;
    return 0x2000u * (y & 1u) + std::uint32_t{static_cast<std::uint16_t>(y >> 1)} * bytes_per_line + x;
}

} // namespace

void ScreenServices::hercules_graphics_on() {
    machine_.out(0x3BF, 0x03);
    machine_.out(0x3B8, 0x02);
    for (std::uint8_t i = 0; i < 12; ++i) {
        machine_.out(0x3B4, i);
        machine_.out(0x3B5, hercules_crtc[i]);
    }
    machine_.memory().fill(pc::FarPtr{pc::mono_segment, 0}.linear(), 0x8000, 0);
    machine_.out(0x3B8, 0x0A);
    machine_.memory().write8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode}, 6);
}

void ScreenServices::put_graphics_row(std::uint8_t planes, std::uint16_t& video_offset, std::uint16_t row_bytes,
                                      std::span<const std::uint8_t> row_data, std::uint16_t count) {
    auto& mem = machine_.memory();
    const auto copy = [&](std::uint16_t segment, std::size_t from) {
        for (std::uint16_t i = 0; i < count && from + i < row_data.size(); ++i) {
            mem.write8(pc::FarPtr{segment, static_cast<std::uint16_t>(video_offset + i)}, row_data[from + i]);
        }
    };
    if (planes == 4) {
        std::size_t from = 0;
        for (std::uint8_t mask = 1; mask <= 8; mask = static_cast<std::uint8_t>(mask << 1)) {
            machine_.out(0x3C4, 2);
            machine_.out(0x3C5, mask);
            copy(pc::graphics_segment, from);
            from += row_bytes;
        }
        video_offset = static_cast<std::uint16_t>(video_offset + row_bytes);
    } else if (row_bytes == 320) {
        copy(pc::graphics_segment, 0);
        video_offset = static_cast<std::uint16_t>(video_offset + 320);
    } else {
        const bool hercules = row_bytes == 90;
        copy(hercules ? pc::mono_segment : pc::colour_segment, 0);
        std::uint32_t next = video_offset + 0x2000u;
        if (hercules) {
            if (next > 0x7FFF) next = next - 0x8000 + 90;
        } else if (next > 0x3FFF) {
            next = next - 0x4000 + row_bytes;
        }
        video_offset = static_cast<std::uint16_t>(next);
    }
}

void ScreenServices::move_graphics_rect(std::uint16_t segment, std::uint16_t bytes_per_line, std::uint8_t planes,
                                        std::uint16_t source_x, std::uint16_t source_y, std::uint16_t width,
                                        std::uint16_t height, std::uint16_t destination_x,
                                        std::uint16_t destination_y) {
    if (width == 0 || height == 0) return;
    auto& mem = machine_.memory();
    const bool mode13 = mem.read8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode}) == 0x13;
    const bool linear = mode13 || planes == 4;
    const bool forwards = source_y > destination_y || (source_y == destination_y && source_x >= destination_x);

    const auto copy_row = [&](std::uint16_t sy, std::uint16_t dy) {
        const std::uint32_t from = graphics_offset(linear, bytes_per_line, source_x, sy);
        const std::uint32_t to = graphics_offset(linear, bytes_per_line, destination_x, dy);
        for (std::uint16_t k = 0; k < width; ++k) {
            const std::uint16_t i = forwards ? k : static_cast<std::uint16_t>(width - 1 - k);
            const std::uint8_t b = mem.read8(pc::FarPtr{segment, static_cast<std::uint16_t>(from + i)});
            mem.write8(pc::FarPtr{segment, static_cast<std::uint16_t>(to + i)}, b);
        }
    };
    const bool planar = planes == 4 && !mode13;
    if (planar) {
        // Write mode 1 stores the four latches the read of the same byte
        // loaded: one pass moves all planes.
        machine_.out(0x3C4, 2);
        machine_.out(0x3C5, 0x0F);
        machine_.out(0x3CE, 5);
        machine_.out(0x3CF, 0x01);
    }
    for (std::uint16_t k = 0; k < height; ++k) {
        const auto step = forwards ? k : static_cast<std::uint16_t>(height - 1 - k);
        copy_row(static_cast<std::uint16_t>(source_y + step), static_cast<std::uint16_t>(destination_y + step));
    }
    if (planar) {
        machine_.out(0x3CE, 5);
        machine_.out(0x3CF, 0x00);
        machine_.out(0x3CE, 3);
        machine_.out(0x3CF, 0x00);
        machine_.out(0x3CE, 8);
        machine_.out(0x3CF, 0xFF);
    }
}

} // namespace kiv
