// Single cells of the text screen for the menus and the screen selection:
// the BIOS cursor of the active page read (dialogs.hpp sets it), and a cell
// read or written straight in video memory (with the retrace wait when the
// snow flag asks for it).
#pragma once

#include "viewer/dialogs.hpp"
#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

struct CellPosition {
    std::uint16_t row = 0, column = 0;
};

[[nodiscard]] inline CellPosition read_cursor(FrontEnd& fe) {
    pc::Regs r;
    r.ax = 0x0300;
    r.set_bh(fe.screen.context().active_page);
    fe.machine.interrupt(0x10, r);
    return CellPosition{static_cast<std::uint16_t>(r.dx >> 8), static_cast<std::uint16_t>(r.dx & 0xFF)};
}

// Character in the low byte, attribute in the high byte.
[[nodiscard]] inline std::uint16_t read_cell(FrontEnd& fe, std::uint16_t row, std::uint16_t column) {
    if (fe.screen.context().snow != 0) fe.screen.wait_retrace();
    return fe.machine.memory().read16(fe.screen.cell_address(row, column));
}

inline void write_cell(FrontEnd& fe, std::uint16_t row, std::uint16_t column, std::uint8_t character,
                       std::uint8_t attribute) {
    const pc::FarPtr at = fe.screen.cell_address(row, column);
    if (fe.screen.context().snow != 0) fe.screen.wait_retrace();
    fe.machine.memory().write8(at, character);
    fe.screen.fill_attribute(at.plus(1), 1, attribute);
}

inline void beep(FrontEnd& fe) {
    fe.screen.tty_putc(0x07);
}

} // namespace kiv
