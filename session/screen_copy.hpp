// The emulator's screen into the PC's text video memory: the cells into the
// active page, the BIOS cursor onto the program's cursor (INT 10h 02h), and
// the cursor hidden or shown with its shape (INT 10h 01h), as a program
// that keeps its own screen would do it.
#pragma once

#include "session/terminal_emulator.hpp"

#include <cstdint>

namespace kiv::pc {
class Machine;
}

namespace kiv::session {

// INT 10h with these registers, as a program calls it.
void video_call(pc::Machine& machine, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                std::uint16_t dx = 0);

class ScreenCopier {
public:
    // After a mode change: the mode's cursor shape is the one to show.
    void mode_set(pc::Machine& machine);
    void copy(pc::Machine& machine, const TextScreen& screen);

private:
    std::uint16_t cursor_shape_ = 0x0607;
    int cursor_row_ = -1, cursor_column_ = -1, cursor_shown_ = -1;
};

} // namespace kiv::session
