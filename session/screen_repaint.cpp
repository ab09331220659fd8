// Cells as SGR and UTF-8, row by row; the pen is written only where it
// changes.
#include "session/screen_repaint.hpp"

#include "session/ring_screen.hpp"
#include "terminal/output_text.hpp"

#include <vterm.h>

#include <algorithm>

namespace kiv::session {

namespace {

bool same_colour(const VTermColor& a, const VTermColor& b) {
    if (a.type != b.type) return false;
    if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a)) return true;
    if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool same_pen(const CellPen& a, const CellPen& b) {
    return a.bold == b.bold && a.dim == b.dim && a.italic == b.italic && a.blink == b.blink && a.reverse == b.reverse &&
           a.strike == b.strike && a.underline == b.underline && a.font == b.font && same_colour(a.fg, b.fg) &&
           same_colour(a.bg, b.bg);
}

void append_colour(std::string& out, const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return;
    out.push_back(';');
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        const int i = c.indexed.idx;
        if (i < 8) append_number(out, (background ? 40 : 30) + i);
        else if (i < 16) append_number(out, (background ? 100 : 90) + i - 8);
        else {
            out += background ? "48;5;" : "38;5;";
            append_number(out, i);
        }
        return;
    }
    out += background ? "48;2;" : "38;2;";
    append_number(out, c.rgb.red);
    out.push_back(';');
    append_number(out, c.rgb.green);
    out.push_back(';');
    append_number(out, c.rgb.blue);
}

void append_pen(std::string& out, const CellPen& p) {
    out += "\x1b[0";
    if (p.bold) out += ";1";
    if (p.dim) out += ";2";
    if (p.italic) out += ";3";
    if (p.underline == 1) out += ";4";
    else if (p.underline == 2) out += ";21";
    else if (p.underline == 3) out += ";4:3";
    if (p.blink) out += ";5";
    if (p.reverse) out += ";7";
    if (p.strike) out += ";9";
    if (p.font > 0) {
        out.push_back(';');
        append_number(out, 10 + p.font);
    }
    append_colour(out, p.fg, false);
    append_colour(out, p.bg, true);
    out.push_back('m');
}

// A cell's pen as it shows, screen-wide reverse video applied.
CellPen shown_pen(const RingScreen& screen, const ScreenCell& cell) {
    CellPen p = cell.pen;
    p.reverse = p.reverse != screen.reverse_video();
    return p;
}

void move_to(std::string& out, int row, int column) {
    out += "\x1b[";
    append_number(out, row + 1);
    out.push_back(';');
    append_number(out, column + 1);
    out.push_back('H');
}

} // namespace

std::string repaint_screen(const RingScreen& screen, const VTermState* state, int rows, int columns,
                           const DrawingModes& modes) {
    std::string out(drawing_modes);
    out += "\x1b[?25l";
    CellPen pen;
    bool pen_known = false;
    auto set_pen = [&](const CellPen& p) {
        if (pen_known && same_pen(p, pen)) return;
        append_pen(out, p);
        pen = p;
        pen_known = true;
    };
    rows = std::min(rows, screen.rows());
    columns = std::min(columns, screen.columns());
    for (int r = 0; r < rows; ++r) {
        move_to(out, r, 0);
        for (int c = 0; c < columns; ++c) {
            const ScreenCell& cell = screen.at(r, c);
            if (cell.chars[0] == ScreenCell::wide_right) continue;
            const CellPen p = shown_pen(screen, cell);
            set_pen(p);
            if (cell.chars[0] == 0) {
                // Cells nothing was written to are erased again rather than
                // written as blanks, so that the terminal holds them as empty.
                int end = c + 1;
                while (end < columns && screen.at(r, end).chars[0] == 0 &&
                       same_pen(shown_pen(screen, screen.at(r, end)), p))
                    ++end;
                if (end == columns) {
                    out += "\x1b[K";
                    break;
                }
                out += "\x1b[";
                append_number(out, end - c);
                out += "X\x1b[";
                append_number(out, end - c);
                out.push_back('C');
                c = end - 1;
                continue;
            }
            for (std::size_t k = 0; k < cell.chars.size() && cell.chars[k] != 0; ++k) append_utf8(out, cell.chars[k]);
            c += screen.width(r, c) - 1;
        }
    }
    // The modes as the program left them.
    append_pen(out, screen.pen());
    if (modes.g0 != 'B') out += std::string("\x1b(") + modes.g0;
    if (modes.g1 != 'B') out += std::string("\x1b)") + modes.g1;
    if (modes.shifted) out.push_back('\x0e');
    if (modes.insert) out += "\x1b[4h";
    if (modes.autowrap) out += "\x1b[?7h";
    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    if (modes.origin) {
        // Setting origin mode homes the cursor; rows count from the region's top.
        out += "\x1b[?6h";
        const int top = modes.top > 0 ? modes.top - 1 : 0;
        move_to(out, cursor.row - top, cursor.col);
    } else {
        move_to(out, cursor.row, cursor.col);
    }
    if (screen.cursor_visible()) out += "\x1b[?25h";
    return out;
}

} // namespace kiv::session
