// The emulator's screen, kept by us over libvterm's state layer: the state
// parses and says what to draw, move and erase; the cells live here. Rows are
// reached through a table of row indices, so a scroll of whole rows (of the
// screen or of a scroll region) turns the table, and only the rows it brings
// in are written. Two buffers: the primary and the alternate screen.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kiv::session {

// What a cell looks like, as the program's SGR set it.
struct CellPen {
    VTermColor fg{}, bg{};
    std::uint8_t underline = 0; // VTERM_UNDERLINE_*
    std::uint8_t font = 0;      // 0 to 9
    bool bold = false, dim = false, italic = false, blink = false, reverse = false, strike = false;
};

struct ScreenCell {
    static constexpr std::uint32_t wide_right = 0xFFFFFFFFu;     // in chars[0]: the right half of a wide character
    std::array<std::uint32_t, VTERM_MAX_CHARS_PER_CELL> chars{}; // chars[0] 0: erased; ends at the first 0
    CellPen pen;
    bool protected_cell = false; // DECSCA: kept by a selective erase
};

class RingScreen {
public:
    RingScreen(int rows, int columns);
    RingScreen(const RingScreen&) = delete;
    RingScreen& operator=(const RingScreen&) = delete;

    // Takes the state's callbacks; the state then draws here.
    void attach(VTermState* state);

    [[nodiscard]] int rows() const { return rows_; }
    [[nodiscard]] int columns() const { return columns_; }
    // A cell of the screen in view (0 <= row < rows, 0 <= column < columns).
    [[nodiscard]] const ScreenCell& at(int row, int column) const {
        return buffer().cells[static_cast<std::size_t>(buffer().row_of[static_cast<std::size_t>(row)]) *
                                  static_cast<std::size_t>(columns_) +
                              static_cast<std::size_t>(column)];
    }
    // Its width: 2 where the right half of a wide character follows it.
    [[nodiscard]] int width(int row, int column) const {
        return column + 1 < columns_ && at(row, column + 1).chars[0] == ScreenCell::wide_right ? 2 : 1;
    }
    // Screen-wide reverse video (DECSCNM) turns every cell's reverse over.
    [[nodiscard]] bool reverse_video() const { return reverse_video_; }
    [[nodiscard]] const CellPen& pen() const { return pen_; }
    [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
    [[nodiscard]] bool alternate() const { return alternate_; }

    // The faint attribute, which the state does not follow: set between the
    // bytes fed to it where the program's SGR turns it on or off.
    void set_dim(bool dim) { pen_.dim = dim; }

    // What changed since clear_changes: anything at all, by how many rows
    // the whole screen scrolled up (the rows below are changed rows then
    // the rows that were there before moved up), and which rows.
    [[nodiscard]] bool changed() const { return changed_; }
    [[nodiscard]] int shifted() const { return all_rows_ ? 0 : shifted_; }
    [[nodiscard]] bool row_changed(int row) const { return all_rows_ || dirty_[static_cast<std::size_t>(row)] != 0; }
    void clear_changes();
    void touch();
    [[nodiscard]] int take_bells();

private:
    // Each storage row also knows how far it was written since it was last
    // erased whole, and with which pen: erasing it whole again with that
    // pen clears only that far (a flood of short lines erases little).
    struct Buffer {
        std::vector<ScreenCell> cells;     // storage rows of `columns_` cells
        std::vector<std::uint32_t> row_of; // screen row -> storage row
        std::vector<std::uint16_t> extent; // per storage row: cells from 0 that may differ from a blank
        std::vector<CellPen> blank_pen;    // per storage row: the pen of the blanks past the extent
    };
    [[nodiscard]] const Buffer& buffer() const { return buffers_[alternate_ ? 1 : 0]; }
    [[nodiscard]] Buffer& buffer() { return buffers_[alternate_ ? 1 : 0]; }
    [[nodiscard]] ScreenCell* row_cells(int row);
    void written(int row, int end_column);
    [[nodiscard]] bool row_blank(const Buffer& b, int row) const;
    void mark(int begin, int end);
    void clip(VTermRect& rect) const;
    void resize_buffer(Buffer& b, int rows, int columns, int drop_top) const;

    int putglyph(const VTermGlyphInfo& info, VTermPos pos);
    int scrollrect(VTermRect rect, int downward, int rightward);
    int moverect(VTermRect dest, VTermRect src);
    int erase(VTermRect rect, bool selective);
    int initpen();
    int setpenattr(VTermAttr attr, const VTermValue& value);
    int settermprop(VTermProp prop, const VTermValue& value);
    int resize(int rows, int columns, VTermPos& delta);

    VTermState* state_ = nullptr;
    int rows_ = 0, columns_ = 0;
    Buffer buffers_[2];
    bool alternate_ = false;
    bool reverse_video_ = false;
    bool cursor_visible_ = true;
    CellPen pen_;
    bool changed_ = true;
    bool all_rows_ = true;
    std::vector<std::uint8_t> dirty_; // per screen row
    int shifted_ = 0;
    int bells_ = 0;

    friend struct RingScreenCallbacks;
};

} // namespace kiv::session
