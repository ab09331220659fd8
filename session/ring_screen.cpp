// The state layer's callbacks drawing into the ring of rows. Every rectangle
// the state gives is clipped to the screen first: what the parser does with
// hostile output must never write past a row.
#include "session/ring_screen.hpp"

#include <algorithm>
#include <cstdlib>

namespace kiv::session {

struct RingScreenCallbacks {
    static RingScreen& self(void* user) { return *static_cast<RingScreen*>(user); }
    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) { return self(user).putglyph(*info, pos); }
    static int movecursor(VTermPos, VTermPos, int, void* user) {
        self(user).changed_ = true;
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
        return self(user).scrollrect(rect, downward, rightward);
    }
    static int moverect(VTermRect dest, VTermRect src, void* user) { return self(user).moverect(dest, src); }
    static int erase(VTermRect rect, int selective, void* user) { return self(user).erase(rect, selective != 0); }
    static int initpen(void* user) { return self(user).initpen(); }
    static int setpenattr(VTermAttr attr, VTermValue* value, void* user) { return self(user).setpenattr(attr, *value); }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        return self(user).settermprop(prop, *value);
    }
    static int bell(void* user) {
        ++self(user).bells_;
        return 1;
    }
    static int resize(int rows, int columns, VTermPos* delta, void* user) {
        return self(user).resize(rows, columns, *delta);
    }
    static int setlineinfo(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* user) {
        // A line made double width shows only its left half: the rest is
        // erased, as the characters there can no longer be seen.
        RingScreen& s = self(user);
        if (now->doublewidth != 0 &&
            (before->doublewidth != now->doublewidth || before->doubleheight != now->doubleheight))
            s.erase(VTermRect{row, row + 1, s.columns_ / 2, s.columns_}, false);
        return 1;
    }
};

namespace {

const VTermStateCallbacks state_callbacks = {
    RingScreenCallbacks::putglyph,   RingScreenCallbacks::movecursor,  RingScreenCallbacks::scrollrect,
    RingScreenCallbacks::moverect,   RingScreenCallbacks::erase,       RingScreenCallbacks::initpen,
    RingScreenCallbacks::setpenattr, RingScreenCallbacks::settermprop, RingScreenCallbacks::bell,
    RingScreenCallbacks::resize,     RingScreenCallbacks::setlineinfo,
};

bool same_colour(const VTermColor& a, const VTermColor& b) {
    return a.type == b.type && a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// The same in every field (what an erase with either writes is the same).
bool same_pen(const CellPen& a, const CellPen& b) {
    return same_colour(a.fg, b.fg) && same_colour(a.bg, b.bg) && a.underline == b.underline && a.font == b.font &&
           a.bold == b.bold && a.dim == b.dim && a.italic == b.italic && a.blink == b.blink && a.reverse == b.reverse &&
           a.strike == b.strike;
}

} // namespace

RingScreen::RingScreen(int rows, int columns) : rows_(std::max(rows, 1)), columns_(std::clamp(columns, 1, 65535)) {
    for (Buffer& b : buffers_) resize_buffer(b, rows_, columns_, 0);
    dirty_.assign(static_cast<std::size_t>(rows_), 0);
}

void RingScreen::attach(VTermState* state) {
    state_ = state;
    vterm_state_set_callbacks(state, &state_callbacks, this);
    vterm_state_reset(state, 1);
    // The reset set the default pen; nothing was written yet, so both
    // buffers are erased with it.
    for (Buffer& b : buffers_) {
        b.cells.clear();
        b.row_of.clear();
        resize_buffer(b, rows_, columns_, 0);
    }
    touch();
}

ScreenCell* RingScreen::row_cells(int row) {
    Buffer& b = buffer();
    return b.cells.data() +
           static_cast<std::size_t>(b.row_of[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columns_);
}

void RingScreen::written(int row, int end_column) {
    Buffer& b = buffer();
    auto& e = b.extent[b.row_of[static_cast<std::size_t>(row)]];
    e = std::max(e, static_cast<std::uint16_t>(end_column));
}

bool RingScreen::row_blank(const Buffer& b, int row) const {
    const auto* cells = b.cells.data() + static_cast<std::size_t>(b.row_of[static_cast<std::size_t>(row)]) *
                                             static_cast<std::size_t>(columns_);
    return std::all_of(cells, cells + columns_, [](const ScreenCell& c) { return c.chars[0] == 0; });
}

void RingScreen::mark(int begin, int end) {
    changed_ = true;
    if (all_rows_) return;
    for (int r = std::max(begin, 0); r < std::min(end, rows_); ++r) dirty_[static_cast<std::size_t>(r)] = 1;
}

void RingScreen::clear_changes() {
    changed_ = false;
    all_rows_ = false;
    shifted_ = 0;
    std::fill(dirty_.begin(), dirty_.end(), std::uint8_t{0});
}

void RingScreen::touch() {
    changed_ = true;
    all_rows_ = true;
}

int RingScreen::take_bells() {
    const int n = bells_;
    bells_ = 0;
    return n;
}

void RingScreen::clip(VTermRect& rect) const {
    rect.start_row = std::clamp(rect.start_row, 0, rows_);
    rect.end_row = std::clamp(rect.end_row, rect.start_row, rows_);
    rect.start_col = std::clamp(rect.start_col, 0, columns_);
    rect.end_col = std::clamp(rect.end_col, rect.start_col, columns_);
}

int RingScreen::putglyph(const VTermGlyphInfo& info, VTermPos pos) {
    if (pos.row < 0 || pos.row >= rows_ || pos.col < 0 || pos.col >= columns_) return 1;
    ScreenCell* cells = row_cells(pos.row);
    ScreenCell& cell = cells[pos.col];
    std::size_t n = 0;
    while (n < cell.chars.size() && info.chars != nullptr && info.chars[n] != 0) {
        cell.chars[n] = info.chars[n];
        ++n;
    }
    std::fill(cell.chars.begin() + static_cast<std::ptrdiff_t>(n), cell.chars.end(), 0u);
    cell.pen = pen_;
    cell.protected_cell = info.protected_cell != 0;
    // A wide character's right half, where the row has room for it.
    int k = 1;
    for (; k < info.width && pos.col + k < columns_; ++k) cells[pos.col + k].chars[0] = ScreenCell::wide_right;
    written(pos.row, pos.col + k);
    mark(pos.row, pos.row + 1);
    return 1;
}

int RingScreen::erase(VTermRect rect, bool selective) {
    clip(rect);
    ScreenCell blank;
    blank.pen = pen_;
    Buffer& b = buffer();
    for (int r = rect.start_row; r < rect.end_row; ++r) {
        ScreenCell* cells = row_cells(r);
        const std::size_t s = b.row_of[static_cast<std::size_t>(r)];
        if (!selective && rect.start_col == 0 && rect.end_col == columns_) {
            // The whole row: past its extent it is already blank, if with this pen.
            const int end = same_pen(b.blank_pen[s], pen_) ? b.extent[s] : columns_;
            std::fill(cells, cells + end, blank);
            b.blank_pen[s] = pen_;
            b.extent[s] = 0;
            continue;
        }
        written(r, rect.end_col);
        if (!selective) {
            std::fill(cells + rect.start_col, cells + rect.end_col, blank);
            continue;
        }
        for (int c = rect.start_col; c < rect.end_col; ++c)
            if (!cells[c].protected_cell) cells[c] = blank;
    }
    mark(rect.start_row, rect.end_row);
    return 1;
}

int RingScreen::moverect(VTermRect dest, VTermRect src) {
    // Both of one size, cut where either leaves the screen.
    const int top = std::max({0, -dest.start_row, -src.start_row});
    const int left = std::max({0, -dest.start_col, -src.start_col});
    const int height = std::min({dest.end_row - dest.start_row, src.end_row - src.start_row, rows_ - dest.start_row,
                                 rows_ - src.start_row}) -
                       top;
    const int width = std::min({dest.end_col - dest.start_col, src.end_col - src.start_col, columns_ - dest.start_col,
                                columns_ - src.start_col}) -
                      left;
    if (height <= 0 || width <= 0) return 1;
    const int dr = dest.start_row + top, sr = src.start_row + top;
    const int dc = dest.start_col + left, sc = src.start_col + left;
    auto copy_row = [&](int k) {
        written(dr + k, dc + width);
        ScreenCell* to = row_cells(dr + k) + dc;
        ScreenCell* from = row_cells(sr + k) + sc;
        if (to == from) return;
        if (to < from) std::copy(from, from + width, to);
        else std::copy_backward(from, from + width, to + width);
    };
    if (dr <= sr) {
        for (int k = 0; k < height; ++k) copy_row(k);
    } else {
        for (int k = height; k-- > 0;) copy_row(k);
    }
    mark(dr, dr + height);
    return 1;
}

int RingScreen::scrollrect(VTermRect rect, int downward, int rightward) {
    clip(rect);
    const int height = rect.end_row - rect.start_row, width = rect.end_col - rect.start_col;
    if (height == 0 || width == 0 || (downward == 0 && rightward == 0)) return 1;
    if (std::abs(downward) >= height || std::abs(rightward) >= width) return erase(rect, false);
    if (rightward == 0 && width == columns_) {
        // Whole rows: the table of rows turns, and the rows it brings in
        // are erased.
        auto& row_of = buffer().row_of;
        const auto begin = row_of.begin() + rect.start_row, end = row_of.begin() + rect.end_row;
        std::rotate(begin, downward > 0 ? begin + downward : end + downward, end);
        if (downward > 0 && height == rows_) {
            // The whole screen moved up: so do the rows changed before, and
            // a copy of the screen can move its rows too (shifted()).
            changed_ = true;
            if (!all_rows_) std::rotate(dirty_.begin(), dirty_.begin() + downward, dirty_.end());
            shifted_ += downward;
        } else {
            mark(rect.start_row, rect.end_row);
        }
        if (downward > 0) return erase(VTermRect{rect.end_row - downward, rect.end_row, 0, columns_}, false);
        return erase(VTermRect{rect.start_row, rect.start_row - downward, 0, columns_}, false);
    }
    VTermRect src = rect, dest = rect;
    if (downward > 0) src.start_row += downward, dest.end_row -= downward;
    else src.end_row += downward, dest.start_row -= downward;
    if (rightward > 0) src.start_col += rightward, dest.end_col -= rightward;
    else src.end_col += rightward, dest.start_col -= rightward;
    moverect(dest, src);
    if (downward > 0) erase(VTermRect{rect.end_row - downward, rect.end_row, rect.start_col, rect.end_col}, false);
    else if (downward < 0)
        erase(VTermRect{rect.start_row, rect.start_row - downward, rect.start_col, rect.end_col}, false);
    if (rightward > 0) erase(VTermRect{rect.start_row, rect.end_row, rect.end_col - rightward, rect.end_col}, false);
    else if (rightward < 0)
        erase(VTermRect{rect.start_row, rect.end_row, rect.start_col, rect.start_col - rightward}, false);
    return 1;
}

int RingScreen::initpen() {
    const bool dim = pen_.dim;
    pen_ = CellPen{};
    pen_.dim = dim; // the guard says where the faint attribute ends
    if (state_ != nullptr) vterm_state_get_default_colors(state_, &pen_.fg, &pen_.bg);
    pen_.fg.type = static_cast<std::uint8_t>(pen_.fg.type | VTERM_COLOR_DEFAULT_FG);
    pen_.bg.type = static_cast<std::uint8_t>(pen_.bg.type | VTERM_COLOR_DEFAULT_BG);
    return 1;
}

int RingScreen::setpenattr(VTermAttr attr, const VTermValue& value) {
    switch (attr) {
    case VTERM_ATTR_BOLD: pen_.bold = value.boolean != 0; break;
    case VTERM_ATTR_UNDERLINE: pen_.underline = static_cast<std::uint8_t>(value.number & 3); break;
    case VTERM_ATTR_ITALIC: pen_.italic = value.boolean != 0; break;
    case VTERM_ATTR_BLINK: pen_.blink = value.boolean != 0; break;
    case VTERM_ATTR_REVERSE: pen_.reverse = value.boolean != 0; break;
    case VTERM_ATTR_STRIKE: pen_.strike = value.boolean != 0; break;
    case VTERM_ATTR_FONT: pen_.font = static_cast<std::uint8_t>(value.number & 15); break;
    case VTERM_ATTR_FOREGROUND: pen_.fg = value.color; break;
    case VTERM_ATTR_BACKGROUND: pen_.bg = value.color; break;
    default: return 0;
    }
    return 1;
}

int RingScreen::settermprop(VTermProp prop, const VTermValue& value) {
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        cursor_visible_ = value.boolean != 0;
        changed_ = true;
        break;
    case VTERM_PROP_ALTSCREEN:
        alternate_ = value.boolean != 0;
        touch();
        break;
    case VTERM_PROP_REVERSE:
        reverse_video_ = value.boolean != 0;
        touch();
        break;
    default: break;
    }
    return 1;
}

void RingScreen::resize_buffer(Buffer& b, int rows, int columns, int drop_top) const {
    const int old_rows = static_cast<int>(b.row_of.size());
    const int old_columns = old_rows > 0 ? static_cast<int>(b.cells.size() / b.row_of.size()) : 0;
    ScreenCell blank;
    blank.pen = pen_;
    std::vector<ScreenCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), blank);
    for (int r = 0; r < rows && r + drop_top < old_rows; ++r) {
        const auto* from = b.cells.data() + static_cast<std::size_t>(b.row_of[static_cast<std::size_t>(r + drop_top)]) *
                                                static_cast<std::size_t>(old_columns);
        std::copy(from, from + std::min(columns, old_columns),
                  cells.begin() + static_cast<std::ptrdiff_t>(r) * columns);
    }
    b.cells = std::move(cells);
    b.row_of.resize(static_cast<std::size_t>(rows));
    for (std::size_t r = 0; r < b.row_of.size(); ++r) b.row_of[r] = static_cast<std::uint32_t>(r);
    // Every row may have been written anywhere.
    b.extent.assign(b.row_of.size(), static_cast<std::uint16_t>(columns));
    b.blank_pen.assign(b.row_of.size(), pen_);
}

int RingScreen::resize(int rows, int columns, VTermPos& delta) {
    rows = std::max(rows, 1);
    columns = std::clamp(columns, 1, 65535); // a row's extent is 16 bits
    // Rows the primary screen gives up come first from the blank ones below
    // the cursor, then from the top, the cursor moving up with the text
    // (never above it). The alternate screen, and the primary behind it,
    // lose their bottom rows.
    int drop = alternate_ ? 0 : rows_ - rows;
    if (drop > 0) {
        VTermPos cursor{0, 0};
        if (state_ != nullptr) vterm_state_get_cursorpos(state_, &cursor);
        for (int bottom = rows_ - 1; drop > 0 && bottom > cursor.row && row_blank(buffer(), bottom); --bottom) --drop;
        delta.row -= std::min(drop, std::max(cursor.row, 0));
    }
    drop = std::max(drop, 0);
    resize_buffer(buffers_[0], rows, columns, drop);
    resize_buffer(buffers_[1], rows, columns, 0);
    rows_ = rows;
    columns_ = columns;
    dirty_.assign(static_cast<std::size_t>(rows_), 0);
    touch();
    return 1;
}

} // namespace kiv::session
