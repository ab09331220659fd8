// Shows the machine's screen in the user's terminal. Text modes become
// cells (code page 437 as UTF-8, attributes as colours, mode 7's monochrome
// attributes, blinking as the adaptor shows it), graphics modes become
// pixels (upper half blocks in 24-bit colour where the terminal has it, else
// the nearest of the 256-colour palette, two pixels a cell, scaled to fit), the hardware cursor is the terminal's
// cursor and the speaker its bell. Each frame writes only the cells that changed since the last one; a change of mode,
// rows, palette, DAC, colour select or blinking redraws everything, since those change the picture without touching
// memory.
#pragma once

#include "terminal/pc_colours.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::pc {
class Machine;
}

namespace kiv::session {

// One cell of the terminal as drawn.
struct DrawnCell {
    char32_t glyph = ' ';
    Colour fg{}, bg{};
    bool blink = false;
    bool underline = false;
    friend bool operator==(const DrawnCell&, const DrawnCell&) = default;
};

// What the screen shows now, as terminal cells.
struct Picture {
    int rows = 0;
    int columns = 0;
    std::vector<DrawnCell> cells;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_visible = false;
    std::vector<std::uint8_t> signature; // mode, rows, palettes: a change redraws all
};

// The machine's screen as a picture of at most rows x columns cells.
[[nodiscard]] Picture take_picture(const pc::Machine& machine, int rows, int columns);
// The same into a picture whose buffers are reused (a frame every few ms).
void take_picture(const pc::Machine& machine, int rows, int columns, Picture& out);

class Renderer {
public:
    // Whether the terminal brackets updates (DEC mode 2026).
    void set_synchronized(bool on) { synchronized_ = on; }
    // Whether the terminal takes 24-bit colours (else the 256-colour palette).
    void set_truecolour(bool on) { truecolour_ = on; }
    // The terminal shows `shown` already (the program's screen under a
    // pop-up about to start): the next frame draws only what differs.
    void assume(const Picture& shown) {
        invalidate();
        drawn_ = shown;
        cursor_shown_ = shown.cursor_visible;
    }
    // Forget what the terminal shows: the next frame draws everything.
    void invalidate() {
        drawn_.cells.clear();
        pen_known_ = false;
        at_row_ = at_column_ = -1;
    }
    // The bytes that bring the terminal from the last frame to `now`
    // (empty when nothing changed); `bells` rings the terminal's bell.
    [[nodiscard]] std::string frame(const Picture& now, int bells = 0);

private:
    Picture drawn_;
    bool synchronized_ = false;
    bool truecolour_ = true;
    bool cursor_shown_ = false;
    // What the terminal was left with by the last frame: its colours and
    // looks, and where its cursor stands (-1: not known).
    bool pen_known_ = false;
    DrawnCell pen_{};
    int at_row_ = -1, at_column_ = -1;
};

} // namespace kiv::session
