// The screen selection: a highlighted cell moved over a rectangle of the
// screen, the word under it taken by the keyword collation, or a block
// marked from it and copied out of video memory with its row separators.
// It serves the Main Menu's pick, the viewer's pick and the paste block.
#include "viewer/screen_select.hpp"

#include "format/collation.hpp"
#include "viewer/screen_cells.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kiv {
namespace {

// Lets the user move a highlighted cell over part of the text screen and take a word or a
// rectangular block from it. The constructor fits the area to the screen, then run hands control
// to move_cell, which ends with a result itself or passes on to block for good. The moving cell is
// drawn through the BIOS and the block straight in video memory, with cell_attribute_ carrying the
// anchor's true colour from one to the other. Text reaches the output buffer only when the result
// is taken.
constexpr std::uint16_t max_picked_word = 41;
// Largest rectangle whose own attributes a block keeps (a block never
// spans more than the screen).
constexpr std::uint16_t max_block_rows = 64;
constexpr std::uint16_t max_block_columns = 132;
constexpr std::string_view paste_help = " ENTER:paste with CR  ^ENTER:paste without CR ";
// The text is 46 characters long, so column 17 centres it on an 80-column row.
constexpr std::uint16_t paste_help_column = 17;

// Tab and take_word both rely on this test, so a word begun on an accepted cell has at least one
// character. The underscore is let in whatever its weight.
[[nodiscard]] bool word_character(std::uint8_t c) {
    return keyword_weights[c] >= first_significant_weight || c == '_';
}

// All four edges are inclusive, so a single cell has top equal to bottom and left equal to right.
struct Rect {
    std::uint16_t top = 0, left = 0, bottom = 0, right = 0;
    [[nodiscard]] bool holds(std::uint16_t row, std::uint16_t column) const {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
};

// The corners may come in any order: (5, 10) and (3, 20) give rows 3 to 5 and columns 10 to 20.
[[nodiscard]] Rect spanned(CellPosition a, CellPosition b) {
    return Rect{std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row),
                std::max(a.column, b.column)};
}

class Selection {
public:
    Selection(FrontEnd& fe, const SelectArea& area, std::span<char> out, std::uint16_t& graphics_row)
        : fe_(fe), area_(area), out_(out), graphics_row_(graphics_row) {
        // Keep the area on the screen, and the start inside the area: a hidden
        // cursor sits below the last row.
        const ScreenContext& ctx = fe_.screen.context();
        const auto last_row = static_cast<std::uint16_t>(std::min<std::uint16_t>(ctx.rows, max_block_rows) - 1);
        const auto last_column =
            static_cast<std::uint16_t>(std::min<std::uint16_t>(ctx.columns, max_block_columns) - 1);
        // The far edges are cut first and the near edges then held to them, so that the clamps of
        // the start get a lower bound not above the upper one. On a 25-row screen a start row of
        // 25 becomes 24 if the area reaches that far.
        area_.bottom = std::min(area_.bottom, last_row);
        area_.right = std::min(area_.right, last_column);
        area_.top = std::min(area_.top, area_.bottom);
        area_.left = std::min(area_.left, area_.right);
        // A limit of 0 would make block's reach exclude its own anchor.
        area_.width_limit = std::max<std::uint16_t>(area_.width_limit, 1);
        area_.height_limit = std::max<std::uint16_t>(area_.height_limit, 1);
        cell_.row = std::clamp(area.start_row, area_.top, area_.bottom);
        cell_.column = std::clamp(area.start_column, area_.left, area_.right);
    }

    [[nodiscard]] std::uint16_t run() {
        // The BIOS cursor is moved for every cell read or written, so its entry position is kept
        // here and put back whatever the outcome.
        const CellPosition entry_cursor = read_cursor(fe_);
        const std::uint16_t result = move_cell();
        set_cursor(fe_, entry_cursor.row, entry_cursor.column);
        return result;
    }

private:
    // --- The moving cell, through the BIOS --------------------------------
    void show_cell() {
        set_cursor(fe_, cell_.row, cell_.column);
        pc::Regs r;
        // BIOS function 08h returns the character in AL and the attribute in AH at the cursor,
        // which is why the cursor is set first.
        r.ax = 0x0800;
        r.set_bh(fe_.screen.context().active_page);
        fe_.machine.interrupt(0x10, r);
        cell_character_ = static_cast<std::uint8_t>(r.ax & 0xFF);
        // Kept before the highlight goes on, since hide_cell and block need the cell's own
        // attribute.
        cell_attribute_ = static_cast<std::uint8_t>(r.ax >> 8);
        put_cell(fe_.screen.invert_attribute(cell_attribute_, 0));
    }

    void hide_cell() { put_cell(cell_attribute_); }

    void put_cell(std::uint8_t attribute) {
        set_cursor(fe_, cell_.row, cell_.column);
        pc::Regs r;
        // Function 09h writes the character together with its attribute, so the character read by
        // show_cell is written back unchanged.
        r.ax = static_cast<std::uint16_t>(0x0900 | cell_character_);
        r.bx = static_cast<std::uint16_t>(fe_.screen.context().active_page << 8 | attribute);
        r.cx = 1;
        fe_.machine.interrupt(0x10, r);
    }

    // Graphics rows exist only when picking, and a first row greater than the last means there are
    // none.
    [[nodiscard]] bool graphics_row(std::uint16_t row) const {
        return area_.pick && area_.graphics_first <= area_.graphics_last && row >= area_.graphics_first &&
               row <= area_.graphics_last;
    }

    [[nodiscard]] std::uint16_t wrapped(std::uint16_t at, std::uint16_t first, std::uint16_t last, int by) const {
        const int span = last - first + 1;
        // A remainder of a negative number is negative in C++, hence the added span. In columns 0
        // to 79, 5 left of column 2 gives -3, then 77.
        const int moved = ((at - first + by) % span + span) % span;
        return static_cast<std::uint16_t>(first + moved);
    }

    // Stops at the edge where wrapped goes round: 5 left of column 2 gives 0. The sum is an int,
    // so it can go below zero before the clamp.
    [[nodiscard]] static std::uint16_t step(std::uint16_t at, int by, std::uint16_t first, std::uint16_t last) {
        return static_cast<std::uint16_t>(std::clamp<int>(at + by, first, last));
    }

    [[nodiscard]] std::uint16_t move_cell() {
        show_cell();
        for (;;) {
            const Key k = fe_.screen.read_key();
            CellPosition next = cell_;
            if (k.extended()) {
                switch (k.scan) {
                case key::left: next.column = wrapped(cell_.column, area_.left, area_.right, -1); break;
                case key::right: next.column = wrapped(cell_.column, area_.left, area_.right, 1); break;
                case key::ctrl_left: next.column = wrapped(cell_.column, area_.left, area_.right, -5); break;
                case key::ctrl_right: next.column = wrapped(cell_.column, area_.left, area_.right, 5); break;
                case key::up: next.row = wrapped(cell_.row, area_.top, area_.bottom, -1); break;
                case key::down: next.row = wrapped(cell_.row, area_.top, area_.bottom, 1); break;
                case key::home: next.column = area_.left; break;
                case key::end: next.column = area_.right; break;
                // Continues the key loop, so an unknown key does not redraw the cell.
                default: continue;
                }
                // Must come before cell_ changes, because hide_cell writes the saved character and
                // attribute at the current position.
                hide_cell();
                cell_ = next;
                show_cell();
                continue;
            }
            switch (k.character) {
            case key::tab:
                // This break leaves only the switch, so the key is ignored and the next one is
                // read.
                if (!area_.pick) break;
                if (!word_character(cell_character_)) {
                    beep(fe_);
                    break;
                }
                hide_cell();
                take_word();
                return select_result::taken;
            // The cell stays highlighted, as block takes it over as its anchor. Escape inside the
            // block ends the whole selection and does not return here.
            case key::enter: return block();
            case key::backspace:
                if (!area_.pick) break;
                hide_cell();
                return select_result::backspace;
            case 'G':
            case 'g':
                if (!graphics_row(cell_.row)) break;
                hide_cell();
                graphics_row_ = cell_.row;
                return select_result::graphics;
            case key::escape: hide_cell(); return select_result::escape;
            default: break;
            }
        }
    }

    [[nodiscard]] std::uint8_t character_at(std::uint16_t row, std::uint16_t column) {
        return static_cast<std::uint8_t>(read_cell(fe_, row, column) & 0xFF);
    }

    void take_word() {
        std::uint16_t start = cell_.column;
        // Walks back to the start of the word, so any cell of it picks the whole: with the cell on
        // the F of COPY_FILE the result is COPY_FILE. The area's left edge ends the walk even
        // inside a word.
        while (start > area_.left && word_character(character_at(cell_.row, static_cast<std::uint16_t>(start - 1)))) {
            --start;
        }
        // The word's first cell, not the cell the user stood on, becomes the reference position.
        fe_.state.reference_row = cell_.row;
        fe_.state.reference_column = start;
        const std::size_t room = out_.empty() ? 0 : out_.size() - 1;
        // One byte is reserved for the NUL: a buffer of 20 takes 19 characters, and one of 42 or
        // more takes 41. A longer word loses its end.
        const std::size_t limit = std::min<std::size_t>(max_picked_word, room);
        std::size_t n = 0;
        for (std::uint16_t c = start; c <= area_.right && n < limit; ++c) {
            const std::uint8_t ch = character_at(cell_.row, c);
            if (!word_character(ch)) break;
            out_[n++] = static_cast<char>(ch);
        }
        if (!out_.empty()) out_[n] = '\0';
    }

    // --- The block, straight in video memory --------------------------------
    [[nodiscard]] std::uint8_t& own_attribute(std::uint16_t row, std::uint16_t column) {
        // Rows are packed at the width of limits_, so limits_ must be set before the first use and
        // stay unchanged during the block. With rows from 5 and columns 10 to 19, cell (7, 12) is
        // at 2 * 10 + 2 = 22.
        const std::size_t width = limits_.right - limits_.left + 1u;
        return own_[(row - limits_.top) * width + (column - limits_.left)];
    }

    void paint(std::uint16_t row, std::uint16_t column, bool highlighted) {
        const std::uint8_t own = own_attribute(row, column);
        const std::uint8_t attribute = highlighted ? fe_.screen.invert_attribute(own, 0) : own;
        // The attribute is the byte after the character, so the text itself is untouched.
        fe_.screen.fill_attribute(fe_.screen.cell_address(row, column).plus(1), 1, attribute);
    }

    // Repaints the cells that leave or join the block as the cursor moves.
    void reshape(Rect before, Rect after) {
        const Rect both{std::min(before.top, after.top), std::min(before.left, after.left),
                        std::max(before.bottom, after.bottom), std::max(before.right, after.right)};
        for (std::uint16_t r = both.top; r <= both.bottom; ++r) {
            for (std::uint16_t c = both.left; c <= both.right; ++c) {
                // Only cells whose state changes are written. With the anchor in column 10, a move
                // from 12 to 13 paints column 13 alone; a move across the anchor clears one side
                // and marks the other.
                const bool was = before.holds(r, c), is = after.holds(r, c);
                if (was != is) paint(r, c, is);
            }
        }
    }

    void unmark(Rect block) {
        for (std::uint16_t r = block.top; r <= block.bottom; ++r) {
            for (std::uint16_t c = block.left; c <= block.right; ++c) paint(r, c, false);
        }
    }

    [[nodiscard]] std::uint16_t block() {
        const CellPosition anchor = cell_;
        const auto reach = [](std::uint16_t at, std::uint16_t limit, std::uint16_t first, std::uint16_t last) {
            // The limit counts the anchor itself: row 10 with a limit of 3 reaches rows 8 to 12,
            // so a block is at most 3 rows high in either direction. The int arithmetic keeps a
            // low anchor from wrapping below zero.
            const int low = std::max<int>(first, at - limit + 1);
            const int high = std::min<int>(last, at + limit - 1);
            return std::pair<std::uint16_t, std::uint16_t>{static_cast<std::uint16_t>(low),
                                                           static_cast<std::uint16_t>(high)};
        };
        const auto [top, bottom] = reach(anchor.row, area_.height_limit, area_.top, area_.bottom);
        const auto [left, right] = reach(anchor.column, area_.width_limit, area_.left, area_.right);
        limits_ = Rect{top, left, bottom, right};
        // Every cell's own attribute is kept: the monochrome highlight is not
        // its own inverse, so a highlight is always undone from these.
        for (std::uint16_t r = top; r <= bottom; ++r) {
            for (std::uint16_t c = left; c <= right; ++c) {
                own_attribute(r, c) = static_cast<std::uint8_t>(read_cell(fe_, r, c) >> 8);
            }
        }
        // Video memory still holds the inverted attribute from show_cell here, so the loop stored
        // the wrong one. Without this line the anchor would stay highlighted after the block is
        // undone.
        own_attribute(anchor.row, anchor.column) = cell_attribute_;
        paint(anchor.row, anchor.column, true);

        // Two rows below the lowest row the block can reach, so the text can never be marked. It
        // is left out when that row is off the screen.
        const auto help_row = static_cast<std::uint16_t>(bottom + 2);
        if (!area_.pick && help_row < fe_.screen.context().rows)
            fe_.screen.write_text(help_row, paste_help_column, paste_help);

        CellPosition at = anchor;
        for (;;) {
            set_cursor(fe_, at.row, at.column);
            const Key k = fe_.screen.read_key();
            // What is highlighted now, worked out before the cursor moves so that reshape can
            // compare it with the new block.
            const Rect shown = spanned(anchor, at);
            if (k.extended()) {
                CellPosition next = at;
                switch (k.scan) {
                case key::left: next.column = step(at.column, -1, limits_.left, limits_.right); break;
                case key::right: next.column = step(at.column, 1, limits_.left, limits_.right); break;
                case key::ctrl_left: next.column = step(at.column, -5, limits_.left, limits_.right); break;
                case key::ctrl_right: next.column = step(at.column, 5, limits_.left, limits_.right); break;
                case key::up: next.row = step(at.row, -1, limits_.top, limits_.bottom); break;
                case key::down: next.row = step(at.row, 1, limits_.top, limits_.bottom); break;
                case key::home: next.column = limits_.left; break;
                case key::end: next.column = limits_.right; break;
                default: continue;
                }
                reshape(shown, spanned(anchor, next));
                at = next;
                continue;
            }
            switch (k.character) {
            case key::enter: take_block(shown, true); return select_result::taken;
            case key::ctrl_enter:
                // Joining rows without CR is offered only for pasting; a pick takes its block with
                // Enter, and so with CR between rows.
                if (area_.pick) break;
                take_block(shown, false);
                return select_result::taken;
            case 'G':
            case 'g':
                if (!graphics_row(at.row)) break;
                // The block is undone first, as only the row number is handed back.
                unmark(shown);
                graphics_row_ = at.row;
                return select_result::graphics;
            case key::escape: unmark(shown); return select_result::escape;
            default: break;
            }
        }
    }

    // Rows end in CR, or (without CR) are joined by one blank after their
    // trailing blanks are dropped; the last separator becomes the NUL.
    void take_block(Rect block, bool with_cr) {
        if (area_.pick) {
            fe_.state.reference_row = block.top;
            fe_.state.reference_column = block.left;
        }
        const std::size_t room = out_.empty() ? 0 : out_.size() - 1;
        std::size_t n = 0;
        bool separated = false;
        for (std::uint16_t r = block.top; r <= block.bottom; ++r) {
            for (std::uint16_t c = block.left; c <= block.right; ++c) {
                if (n < room) out_[n++] = static_cast<char>(character_at(r, c));
                // Outside the room test, so the highlight goes from every cell even when the
                // buffer is full.
                paint(r, c, false);
            }
            // The trimming also eats the blank that joined the previous row, so an empty row adds
            // nothing: rows "AB  ", "    " and "CD  " become "AB CD".
            if (!with_cr) {
                while (n > 0 && out_[n - 1] == ' ') --n;
            }
            // Remembers whether the latest row got its separator. If "HELLO" exactly fills a room
            // of 5 there is none, and dropping one character at the end would cost the O.
            separated = n < room;
            if (separated) out_[n++] = with_cr ? '\r' : ' ';
        }
        if (out_.empty()) return;
        if (separated) --n;
        // n is at most the buffer size less one, so the NUL fits.
        out_[n] = '\0';
    }

    FrontEnd& fe_;
    // A copy, so fitting it to the screen leaves the caller's area alone.
    SelectArea area_;
    std::span<char> out_;
    std::uint16_t& graphics_row_;
    CellPosition cell_;
    // Character and own attribute of the cell at cell_, valid from each show_cell until cell_
    // moves.
    std::uint8_t cell_character_ = 0;
    std::uint8_t cell_attribute_ = 0;
    Rect limits_;
    // Room for 64 * 132 = 8448 attributes, the largest area the constructor lets through.
    std::array<std::uint8_t, std::size_t{max_block_rows} * max_block_columns> own_{};
};

} // namespace

// The return value tells which output counts: the text in `out` after taken, graphics_row after
// graphics. After escape or backspace neither has been written.
std::uint16_t screen_select(FrontEnd& fe, const SelectArea& area, std::span<char> out, std::uint16_t& graphics_row) {
    Selection selection(fe, area, out, graphics_row);
    return selection.run();
}

} // namespace kiv
