// Copying a text screen into video memory.
#include "session/screen_copy.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"

#include <algorithm>

namespace kiv::session {

// The registers are a local copy, so whatever the interrupt returns in them is dropped.
void video_call(pc::Machine& m, std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.interrupt(0x10, r);
}

void ScreenCopier::mode_set(pc::Machine& machine) {
    cursor_shape_ = machine.memory().read16(pc::FarPtr{pc::bios_segment, pc::bda::cursor_shape});
    cursor_row_ = cursor_column_ = cursor_shown_ = -1;
}

void ScreenCopier::copy(pc::Machine& machine, const TextScreen& screen) {
    const pc::Video& v = machine.video();
    if (!v.text_mode()) return;
    auto& mem = machine.memory();
    const std::uint8_t page = mem.read8(pc::FarPtr{pc::bios_segment, pc::bda::active_page});
    const std::uint16_t page_start = mem.read16(pc::FarPtr{pc::bios_segment, pc::bda::page_start});
    const std::uint32_t base = (std::uint32_t{v.text_segment()} << 4) + page_start;
    const int rows = std::min(screen.rows, v.rows());
    const int columns = std::min(screen.columns, v.columns());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            mem.write16(base + static_cast<std::uint32_t>((r * v.columns() + c) * 2),
                        screen.cells[static_cast<std::size_t>(r * screen.columns + c)]);
        }
    }
    const int shown = screen.cursor_visible ? 1 : 0;
    if (shown != cursor_shown_) {
        video_call(machine, 0x0100, 0, shown ? cursor_shape_ : 0x2000, 0);
        cursor_shown_ = shown;
    }
    if (screen.cursor_row != cursor_row_ || screen.cursor_column != cursor_column_) {
        video_call(machine, 0x0200, static_cast<std::uint16_t>(page << 8), 0,
                   static_cast<std::uint16_t>(screen.cursor_row << 8 | screen.cursor_column));
        cursor_row_ = screen.cursor_row;
        cursor_column_ = screen.cursor_column;
    }
}

} // namespace kiv::session
