// Searching the viewed entry's text (F3, and F4 to go on): the view moves
// just enough to show the match, which is marked; when the entry has no
// (further) match the user may let the Keyword Menu scan the entries after it.
#include "viewer/dialogs.hpp"
#include "viewer/lookup.hpp"
#include "viewer/view_run.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace kiv {
namespace {

// Finds text in the current entry, scrolls to the match and marks it. A new search asks for the
// text, a repeated one goes on with the stored text; the hit passes from state.match to
// state.marked, which also serves to clear the mark later, so an old mark must go before
// state.marked is overwritten. A miss leads to an offer that either returns to the viewer or
// prepares the menu state and ends the run for a scan.
constexpr std::uint16_t search_width = 41;
constexpr std::uint16_t visible_columns = 76;

// The "not found" row: true when the user wants the next entries scanned.
bool not_found_offer(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ScreenServices& s = fe.screen;
    const auto row = static_cast<std::uint16_t>(run.window.top + run.window.height / 2);
    s.copy_region(0, row, 0, row, 79, fe.small_save);
    s.clear_window(0, fe.config.attr_border, static_cast<std::uint8_t>(row), 0, static_cast<std::uint8_t>(row), 79, 0);
    const std::string_view text(fe.state.search_text.data(), fe.state.search_length);
    const std::string shown = "[" + literal_text(text) + "] not found.";
    s.put_text(s.cell_address(row, 0), shown, 0, 80);
    s.tty_putc(0x07);
    const auto after = static_cast<std::uint16_t>(text.size() + 13);
    const bool last = fe.state.keyword_index + 1 >= fe.help.keyword_count();
    bool scan = false;
    if (last) {
        s.put_text(s.cell_address(row, after), " Press any key.", 0, static_cast<std::uint16_t>(80 - after));
        (void)s.read_key();
    } else {
        s.put_text(s.cell_address(row, after), " Scan next entries? (Y/N)", 0, static_cast<std::uint16_t>(80 - after));
        for (;;) {
            const Key k = s.read_key();
            if (k.is('Y') || k.is('y')) {
                scan = true;
                break;
            }
            if (k.is('N') || k.is('n')) break;
            s.tty_putc(0x07);
        }
    }
    s.copy_region(1, row, 0, row, 79, fe.small_save);
    return scan;
}

ViewStep scan_next_entries(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ResidentState& st = fe.state;
    review_save(fe);
    const std::int32_t old_cursor = st.menu_cursor;
    st.keyword_index += 1;
    st.menu_cursor = std::clamp(old_cursor + 1, 0, fe.help.keyword_count() - 1);
    st.menu_top = st.menu_cursor == 0 ? 0 : std::max(old_cursor, 0);
    st.last_scanned_text = fe.help.entry().text_pointer;
    run.scan_on = true;
    run.code = screen_code::keyword_menu_scan;
    return ViewStep::end;
}

// Moves the view the least needed to show the whole match.
void bring_into_view(ViewRun& run) {
    ResidentState& st = run.fe.state;
    const SearchMatch& m = st.marked;
    const int rows = run.text_rows();
    const bool columns_right = m.column >= st.left_column && m.column + m.length <= st.left_column + visible_columns;
    bool redraw = !columns_right;
    if (!columns_right)
        st.left_column =
            static_cast<std::int16_t>(m.column < st.left_column ? m.column : m.column + m.length - visible_columns);
    if (m.line < st.top_line) {
        st.top_line = static_cast<std::int16_t>(m.line);
        redraw = true;
    } else if (m.line >= st.top_line + rows) {
        st.top_line = static_cast<std::int16_t>(m.line - rows + 1);
        redraw = true;
    }
    if (redraw) draw_text(run);
}

bool match_on_screen(const ViewRun& run) {
    const ResidentState& st = run.fe.state;
    return st.marked.line >= st.top_line && st.marked.line < st.top_line + run.text_rows();
}

} // namespace

ViewStep search_text(ViewRun& run, bool again) {
    FrontEnd& fe = run.fe;
    ResidentState& st = fe.state;
    if (!again) {
        if (st.search_again && match_on_screen(run)) mark_match(run, false);
        st.search_again = false;
        if (prompt_box(fe, fe.small_save, "Enter text to search for", st.search_text, search_width) == 0)
            return ViewStep::stay;
        st.search_length = static_cast<std::uint16_t>(::strnlen(st.search_text.data(), search_width));
        if (st.search_length == 0) return ViewStep::stay;
    } else if (!st.search_again) {
        return ViewStep::stay;
    }
    if (!text_search(fe)) return not_found_offer(run) ? scan_next_entries(run) : ViewStep::stay;
    if (again && match_on_screen(run)) mark_match(run, false);
    st.marked = st.match;
    if (st.marked.length == 0) st.marked.length = st.search_length;
    bring_into_view(run);
    mark_match(run, true);
    return ViewStep::stay;
}

} // namespace kiv
