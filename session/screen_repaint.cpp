// Cells as SGR and UTF-8, row by row; the pen is written only where it
// changes.
#include "session/screen_repaint.hpp"

#include "terminal/output_text.hpp"

#include <vterm.h>

namespace kiv::session {

namespace {

// The pen of a cell, as the program set it.
struct Pen {
    bool bold = false, italic = false, blink = false, reverse = false, strike = false;
    int underline = 0, font = 0;
    VTermColor fg{}, bg{};
};

bool same_colour(const VTermColor& a, const VTermColor& b) {
    if (a.type != b.type) return false;
    if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a)) return true;
    if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool same_pen(const Pen& a, const Pen& b) {
    return a.bold == b.bold && a.italic == b.italic && a.blink == b.blink && a.reverse == b.reverse &&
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

void append_pen(std::string& out, const Pen& p) {
    out += "\x1b[0";
    if (p.bold) out += ";1";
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

Pen cell_pen(const VTermScreenCell& cell) {
    Pen p;
    p.bold = cell.attrs.bold != 0;
    p.italic = cell.attrs.italic != 0;
    p.blink = cell.attrs.blink != 0;
    p.reverse = cell.attrs.reverse != 0;
    p.strike = cell.attrs.strike != 0;
    p.underline = static_cast<int>(cell.attrs.underline);
    p.font = static_cast<int>(cell.attrs.font);
    p.fg = cell.fg;
    p.bg = cell.bg;
    return p;
}

Pen state_pen(VTermState* state) {
    Pen p;
    VTermValue v;
    auto boolean = [&](VTermAttr a) { return vterm_state_get_penattr(state, a, &v) != 0 && v.boolean != 0; };
    auto number = [&](VTermAttr a) { return vterm_state_get_penattr(state, a, &v) != 0 ? v.number : 0; };
    p.bold = boolean(VTERM_ATTR_BOLD);
    p.italic = boolean(VTERM_ATTR_ITALIC);
    p.blink = boolean(VTERM_ATTR_BLINK);
    p.reverse = boolean(VTERM_ATTR_REVERSE);
    p.strike = boolean(VTERM_ATTR_STRIKE);
    p.underline = number(VTERM_ATTR_UNDERLINE);
    p.font = number(VTERM_ATTR_FONT);
    if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v) != 0) p.fg = v.color;
    if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v) != 0) p.bg = v.color;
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

std::string repaint_screen(VTermScreen* screen, VTermState* state, int rows, int columns, const DrawingModes& modes,
                           bool cursor_visible) {
    std::string out(drawing_modes);
    out += "\x1b[?25l";
    Pen pen;
    bool pen_known = false;
    VTermScreenCell cell;
    auto set_pen = [&](const Pen& p) {
        if (pen_known && same_pen(p, pen)) return;
        append_pen(out, p);
        pen = p;
        pen_known = true;
    };
    auto erased = [&](int r, int c, VTermScreenCell& into) {
        return vterm_screen_get_cell(screen, VTermPos{r, c}, &into) != 0 && into.chars[0] == 0;
    };
    VTermScreenCell next;
    for (int r = 0; r < rows; ++r) {
        move_to(out, r, 0);
        for (int c = 0; c < columns; ++c) {
            if (vterm_screen_get_cell(screen, VTermPos{r, c}, &cell) == 0) continue;
            if (cell.chars[0] == 0xFFFFFFFFu) continue; // the right half of a wide character
            const Pen p = cell_pen(cell);
            set_pen(p);
            if (cell.chars[0] == 0) {
                // Cells nothing was written to are erased again rather than
                // written as blanks, so that the terminal holds them as empty.
                int end = c + 1;
                while (end < columns && erased(r, end, next) && same_pen(cell_pen(next), p)) ++end;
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
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) append_utf8(out, cell.chars[k]);
            if (cell.width > 1) c += cell.width - 1;
        }
    }
    // The modes as the program left them.
    append_pen(out, state_pen(state));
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
    if (cursor_visible) out += "\x1b[?25h";
    return out;
}

} // namespace kiv::session
