// Pixel rows of a graphics screen as the capture program moves them: read
// from and written to video memory through the mode's own addressing
// (planes one after the other, linear, or interleaved banks), with the
// EGA/VGA registers put in the state that plain byte copies need and put
// back afterwards.
#pragma once

#include "pc/machine.hpp"
#include "picture/picture_modes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

// The screen the capture is taken of: the mode's geometry, its video
// segment and the active page's offset in it.
struct CaptureScreen {
    PictureMode mode{};
    std::uint16_t segment = 0;
    std::uint16_t page_offset = 0;
    [[nodiscard]] std::uint16_t row_size() const {
        return static_cast<std::uint16_t>(mode.planes * mode.bytes_per_line);
    }
};

// The screen of the BIOS mode in 0040:0049 with the page offset of
// 0040:004E; empty for a mode the capture does not take (text, 0Fh, 11h,
// anything above 14h).
[[nodiscard]] std::optional<CaptureScreen> capture_screen(pc::Machine& machine);

// While it lives, the sequencer and graphics controller are set for plain
// copies (write mode 0, read mode 0, set/reset off, no rotation or logic
// function, bit mask FFh, all planes written); the values the application
// had are put back at the end. Does nothing outside the 16-colour modes.
class PlaneAccess {
public:
    PlaneAccess(pc::Machine& machine, const CaptureScreen& screen);
    ~PlaneAccess();
    PlaneAccess(const PlaneAccess&) = delete;
    PlaneAccess& operator=(const PlaneAccess&) = delete;

private:
    pc::Machine& machine_;
    bool planar_;
    std::uint8_t map_mask_ = 0x0F;
    std::array<std::uint8_t, 9> graphics_{}; // graphics controller registers 0-8
};

// Row y into / from `row` (row_size bytes, plane after plane). A
// PlaneAccess must be alive for the 16-colour modes.
void read_screen_row(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t y, std::span<std::uint8_t> row);
void write_screen_row(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t y,
                      std::span<const std::uint8_t> row);

} // namespace kiv
