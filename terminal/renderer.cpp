// Pictures of the machine's screen and the bytes that draw them.
#include "terminal/renderer.hpp"

#include "pc/cp437.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "terminal/output_text.hpp"

#include <algorithm>
#include <array>

namespace kiv::session {

namespace {

// The foreground paints the upper pixel of the cell and the background the lower one.
constexpr char32_t upper_half = 0x2580;
// These equal entries 7, 15 and 0 of pc_colours, so append_colour() sends them as the terminal's
// own colours.
constexpr Colour grey{0xAA, 0xAA, 0xAA}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};

Colour colour(pc::Rgb c) {
    return Colour{c.r, c.g, c.b};
}

// Mode 7: the monochrome adaptor's few looks rather than colours.
DrawnCell mono_cell(std::uint8_t ch, std::uint8_t attr, bool blink_enabled) {
    DrawnCell d;
    d.glyph = pc::cp437_to_unicode(ch);
    d.blink = blink_enabled && (attr & 0x80) != 0;
    const bool bright = (attr & 0x08) != 0;
    // The mask leaves out blink (0x80) and intensity (0x08), so 0x08, 0x80 and 0x88 show nothing
    // either.
    if ((attr & 0x77) == 0x00) { // nothing shown
        d.fg = black;
        d.bg = black;
    } else if ((attr & 0x77) == 0x70) { // reverse video
        d.fg = black;
        d.bg = grey;
    } else {
        // Every other attribute lands here, whatever its background bits. 0x09 gives white on
        // black, underlined, since its low three bits are 1.
        d.fg = bright ? white : grey;
        d.bg = black;
        d.underline = (attr & 0x07) == 0x01;
    }
    return d;
}

// The sixteen attribute colours as the palette and DAC show them now.
struct AttributeColours {
    // Filled once for each picture, so that the cells index a table instead of asking the video
    // for every attribute.
    std::array<Colour, 16> of{};
    explicit AttributeColours(const pc::Video& v) {
        for (std::uint8_t i = 0; i < 16; ++i) of[i] = colour(v.colour_of(i));
    }
};

DrawnCell colour_cell(const AttributeColours& colours, bool blink_enabled, std::uint8_t ch, std::uint8_t attr) {
    DrawnCell d;
    d.glyph = pc::cp437_to_unicode(ch);
    d.blink = blink_enabled && (attr & 0x80) != 0;
    d.fg = colours.of[attr & 0x0F];
    // Bit 7 is either blink or the background's fourth bit, never both. Attribute 0x9E has
    // foreground 14; with blinking enabled it blinks on background 1, without it stands still on
    // background 9.
    d.bg = colours.of[(attr >> 4) & (blink_enabled ? 0x07 : 0x0F)];
    return d;
}

// Copies the top left part of the screen that fits, so the picture may be smaller than asked for.
void text_picture(const pc::Machine& m, Picture& p, int rows, int columns) {
    const pc::Video& v = m.video();
    p.rows = std::min(rows, v.rows());
    p.columns = std::min(columns, v.columns());
    p.cells.resize(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.columns));
    const bool mono = v.mode() == 7;
    const bool blink = v.blink();
    const AttributeColours colours(v);
    const auto& mem = m.memory();
    const std::uint32_t bda = std::uint32_t{pc::bios_segment} << 4;
    // The active page's cells, straight from video memory (wrapping in its 32 KiB).
    const std::uint32_t segment = std::uint32_t{v.text_segment()} << 4;
    // A byte offset into the text segment: two bytes for each cell are added to it below.
    const std::uint32_t page_start = mem.read16(bda + pc::bda::page_start);
    std::size_t i = 0;
    for (int r = 0; r < p.rows; ++r) {
        for (int c = 0; c < p.columns; ++c) {
            // The row stride is the machine's width, not the clipped one. With 132 columns shown
            // in 80, row 1 still starts at byte 264.
            const std::uint32_t offset = (page_start + static_cast<std::uint32_t>((r * v.columns() + c) * 2)) & 0x7FFF;
            const std::uint16_t cell = mem.read16(segment + offset);
            const auto ch = static_cast<std::uint8_t>(cell & 0xFF);
            const auto attr = static_cast<std::uint8_t>(cell >> 8);
            p.cells[i++] = mono ? mono_cell(ch, attr, blink) : colour_cell(colours, blink, ch, attr);
        }
    }
    // Kept to 0-7 because it indexes the table of two-byte cursor positions.
    const std::uint8_t page = mem.read8(bda + pc::bda::active_page) & 7;
    // Row in the high byte, column in the low one: 0x0C05 is row 12, column 5.
    const std::uint16_t pos = mem.read16(bda + pc::bda::cursor_positions + page * 2u);
    const std::uint16_t shape = mem.read16(bda + pc::bda::cursor_shape);
    p.cursor_row = pos >> 8;
    p.cursor_column = pos & 0xFF;
    // Bit 13 of the shape hides the cursor. One outside the clipped picture is hidden too, so
    // frame() never moves the terminal's cursor beyond the cells it draws.
    p.cursor_visible = (shape & 0x2000) == 0 && p.cursor_row < p.rows && p.cursor_column < p.columns;
}

// Scales the image to the whole of rows x columns, each cell being two samples high, without
// keeping the image's proportions.
void graphics_picture(const pc::Machine& m, Picture& p, int rows, int columns) {
    const pc::Image img = m.video().snapshot();
    p.rows = rows;
    p.columns = columns;
    p.cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    p.cursor_visible = false;
    if (img.width <= 0 || img.height <= 0) return;
    const int height = rows * 2;
    // Each terminal half cell averages the block of pixels it covers.
    auto sample = [&](int x, int y) {
        // Column 3 of 80 over a 640 pixel image averages x 24 to 31. Where the terminal is finer
        // than the image the block would be empty, so it is widened to one pixel, and neighbouring
        // cells repeat it.
        const int x0 = x * img.width / columns, x1 = std::max(x0 + 1, (x + 1) * img.width / columns);
        const int y0 = y * img.height / height, y1 = std::max(y0 + 1, (y + 1) * img.height / height);
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int yy = y0; yy < y1 && yy < img.height; ++yy) {
            for (int xx = x0; xx < x1 && xx < img.width; ++xx) {
                const pc::Rgb c = img.at(xx, yy);
                r += c.r;
                g += c.g;
                b += c.b;
                ++n;
            }
        }
        if (n == 0) return Colour{};
        return Colour{static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                      static_cast<std::uint8_t>(b / n)};
    };
    std::size_t i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            DrawnCell& d = p.cells[i++];
            d.fg = sample(c, r * 2);
            d.bg = sample(c, r * 2 + 1);
            // Equal halves need no block: a space shows the background over the whole cell.
            d.glyph = d.fg == d.bg ? char32_t{' '} : upper_half;
        }
    }
}

// The nearest colour of the 256-colour palette's cube and grey ramp.
int palette_index(Colour c) {
    // Picks the nearest of the six cube levels below. The first two limits lie about midway
    // between 0, 95 and 135; from there the levels are 40 apart, so 154 gives 2 (135) and 155
    // gives 3 (175).
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    const int r = level(c.r), g = level(c.g), b = level(c.b);
    auto distance = [&](int rr, int gg, int bb) {
        return (rr - c.r) * (rr - c.r) + (gg - c.g) * (gg - c.g) + (bb - c.b) * (bb - c.b);
    };
    const int cube = distance(levels[r], levels[g], levels[b]);
    const int average = (c.r + c.g + c.b) / 3;
    // The ramp has 24 greys, 8 to 238 in steps of 10, so the step is held to 0-23.
    const int grey_step = average > 238 ? 23 : std::max(0, (average - 3) / 10);
    const int grey_value = 8 + grey_step * 10;
    // The cube wins a tie. For 128,128,128 the cube offers 135 at distance 147, but the ramp has
    // 128 exactly: step 12, index 244.
    if (distance(grey_value, grey_value, grey_value) < cube) return 232 + grey_step;
    return 16 + 36 * r + 6 * g + b;
}

// SGR parameters of one colour: the terminal's own sixteen where the colour
// is one of the PC's, else 24-bit or the palette's nearest.
void append_colour(std::string& out, Colour c, bool background, bool truecolour) {
    // Only an exact match counts, and it is tried before the 24-bit form even when truecolour is
    // on.
    for (std::uint8_t i = 0; i < 16; ++i) {
        if (pc_colours[i] == c) {
            const std::uint8_t a = pc_to_ansi(i);
            // PC colour 9 is ANSI 12: its low bits give 4 and the bright half adds 60, so 94 as
            // foreground and 104 as background.
            append_number(out, (background ? 40 : 30) + (a & 7) + (a >= 8 ? 60 : 0));
            return;
        }
    }
    if (!truecolour) {
        out += background ? "48;5;" : "38;5;";
        append_number(out, palette_index(c));
        return;
    }
    out += background ? "48;2;" : "38;2;";
    append_number(out, c.r);
    out.push_back(';');
    append_number(out, c.g);
    out.push_back(';');
    append_number(out, c.b);
}

// The looks the terminal is believed to have. While `known` is false the other fields mean nothing
// and set_pen() sends everything.
struct Pen {
    bool known = false;
    Colour fg, bg;
    bool blink = false, underline = false;
};

// Sends only what differs from the pen, then updates the pen to match. Nothing is sent for a cell
// that looks like the one before.
void set_pen(std::string& out, Pen& pen, const DrawnCell& d, bool truecolour) {
    if (pen.known && pen.fg == d.fg && pen.bg == d.bg && pen.blink == d.blink && pen.underline == d.underline) return;
    out += "\x1b[";
    // Blink and underline are turned off only by a full reset, which also drops the colours, so
    // both are sent again. Going from blinking grey on black to steady gives 0;37;40.
    const bool reset = !pen.known || (pen.blink && !d.blink) || (pen.underline && !d.underline);
    bool first = true;
    auto sep = [&] {
        if (!first) out.push_back(';');
        first = false;
    };
    if (reset) {
        out.push_back('0');
        first = false;
    }
    if (d.blink && (reset || !pen.blink)) {
        sep();
        out.push_back('5');
    }
    if (d.underline && (reset || !pen.underline)) {
        sep();
        out.push_back('4');
    }
    if (reset || !(pen.fg == d.fg)) {
        sep();
        append_colour(out, d.fg, false, truecolour);
    }
    if (reset || !(pen.bg == d.bg)) {
        sep();
        append_colour(out, d.bg, true, truecolour);
    }
    out.push_back('m');
    pen = Pen{true, d.fg, d.bg, d.blink, d.underline};
}

// Takes positions from 0, while the terminal counts from 1. The column may be left out when it is
// the first: row 4, column 0 is sent as 5H.
void move_to(std::string& out, int row, int column) {
    out += "\x1b[";
    append_number(out, row + 1);
    if (column > 0) {
        out.push_back(';');
        append_number(out, column + 1);
    }
    out.push_back('H');
}

} // namespace

Picture take_picture(const pc::Machine& machine, int rows, int columns) {
    Picture p;
    take_picture(machine, rows, columns, p);
    return p;
}

void take_picture(const pc::Machine& machine, int rows, int columns, Picture& p) {
    const pc::Video& v = machine.video();
    // Hercules graphics is asked for separately, since text_mode() alone does not settle which
    // kind of picture to take.
    const bool text = v.text_mode() && !v.hercules_graphics();
    if (text) text_picture(machine, p, rows, columns);
    else graphics_picture(machine, p, rows, columns);
    // The bytes go in a fixed order, so frame() can compare whole vectors. The text flag keeps a
    // text and a graphics picture of the same mode number apart.
    auto& s = p.signature;
    s.clear();
    s.push_back(v.mode());
    s.push_back(text ? 1 : 0);
    s.push_back(static_cast<std::uint8_t>(v.rows()));
    s.push_back(v.blink() ? 1 : 0);
    s.push_back(v.colour_select());
    for (int i = 0; i < 16; ++i) s.push_back(v.palette(i));
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb c = v.dac(i);
        s.push_back(c.r);
        s.push_back(c.g);
        s.push_back(c.b);
    }
}

// The members describe the terminal after the previous result has been written, so each returned
// string must reach it, in order. If one is lost, invalidate() makes the next frame start afresh.
std::string Renderer::frame(const Picture& now, int bells) {
    std::string out;
    // The size checks also guard the index into drawn_.cells below, which is read only when both
    // pictures have the same shape.
    const bool all = drawn_.cells.size() != now.cells.size() || drawn_.rows != now.rows ||
                     drawn_.columns != now.columns || drawn_.signature != now.signature;
    Pen pen{pen_known_, pen_.fg, pen_.bg, pen_.blink, pen_.underline};
    // A changed signature alone overdraws the cells in place. Clearing is for a new size or an
    // unknown screen, where old text could remain outside the picture. The reset before it keeps
    // the erased area from taking the last background.
    if (all && (drawn_.rows != now.rows || drawn_.columns != now.columns || drawn_.cells.empty())) {
        out += "\x1b[0m\x1b[2J";
        pen.known = false;
    }
    int at_row = at_row_, at_column = at_column_; // where the terminal's cursor is, -1 unknown
    for (int r = 0; r < now.rows; ++r) {
        for (int c = 0; c < now.columns; ++c) {
            const std::size_t i =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(now.columns) + static_cast<std::size_t>(c);
            const DrawnCell& d = now.cells[i];
            if (!all && drawn_.cells[i] == d) continue;
            // Unchanged cells are skipped, so the cursor may lag behind. On the same row a
            // relative step suffices: from column 5 to 9 it is 4C, and a single step needs no
            // number. Otherwise the position is sent in full.
            if (at_row != r || at_column != c) {
                if (at_row == r && at_column >= 0 && c > at_column) {
                    out += "\x1b[";
                    if (c - at_column > 1) append_number(out, c - at_column);
                    out.push_back('C');
                } else {
                    move_to(out, r, c);
                }
            }
            set_pen(out, pen, d, truecolour_);
            append_utf8(out, d.glyph);
            at_row = r;
            // After the last column the position counts as unknown, which rules out a relative
            // step from there.
            at_column = c + 1 < now.columns ? c + 1 : -1; // no wrap: the last column keeps the cursor
        }
    }
    // Taken before the cursor moves are added. Drawing drags the terminal's cursor along, so it
    // must be put back even when the machine's own has not moved.
    const bool drew = !out.empty();
    const bool cursor_moved =
        now.cursor_visible && (drew || !drawn_.cursor_visible || drawn_.cursor_row != now.cursor_row ||
                               drawn_.cursor_column != now.cursor_column);
    if (cursor_moved && (at_row != now.cursor_row || at_column != now.cursor_column)) {
        move_to(out, now.cursor_row, now.cursor_column);
        at_row = now.cursor_row;
        at_column = now.cursor_column;
    }
    if (now.cursor_visible != cursor_shown_) {
        out += now.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
        cursor_shown_ = now.cursor_visible;
    }
    // However many bells are due, one frame rings once.
    if (bells > 0) out.push_back('\a');
    // An empty frame stays empty, so callers can tell that nothing changed. Otherwise the brackets
    // enclose cells, cursor and bell alike.
    if (!out.empty() && synchronized_) out = "\x1b[?2026h" + out + "\x1b[?2026l";
    drawn_ = now;
    pen_known_ = pen.known;
    // Only the colours and looks are carried to the next frame; the glyph is a filler.
    pen_ = DrawnCell{' ', pen.fg, pen.bg, pen.blink, pen.underline};
    at_row_ = at_row;
    at_column_ = at_column;
    return out;
}

} // namespace kiv::session
