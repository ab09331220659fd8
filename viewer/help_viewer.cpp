// The help viewer: the window placed so the application's current line stays
// visible, the entry's lines with their colours, and the keys that scroll,
// zoom, step through the review list and the keywords. Notes, search, screen
// pick and paste have files of their own.
#include "viewer/help_viewer.hpp"

#include "viewer/dialogs.hpp"
#include "viewer/graphics_view.hpp"
#include "viewer/view_run.hpp"

#include <algorithm>
#include <string>

namespace kiv {
namespace {

// Shows one entry in a loop: view_entry reads the line directory, keeps the scroll position inside
// it, opens the window when needed, paints the text and passes keys to handle_key until a step
// asks for more than staying. A redraw goes round again with the directory read afresh, a reopen
// also places the window anew, and an end returns run.code. Scroll, keyword and review positions
// live in FrontEnd and so outlast the ViewRun, which holds the window and line count. A step to
// another entry must load it before returning, because the loop reads the directory of whichever
// entry is loaded.
constexpr std::string_view rule_help = " S:screen pick G:graphics N:notes Z:zoom ^PgUp:prev ^PgDn:next -,+:review ";
constexpr std::string_view frame_help =
    " Arrow keys:scroll   F1:paste  F3:search F4:search again  ESC:exit  BKSP:menu ";
constexpr std::uint16_t window_columns = 80;

void frame_row(ScreenServices& s, std::uint16_t row) {
    s.draw_frame(s.cell_address(row, 0), window_columns, 1, 0);
}

void open_view_window(ViewRun& run) {
    FrontEnd& fe = run.fe;
    run.window = place_window(fe.rows(), fe.state.reference_row, run.zoom);
    fe.screen.open_window(run.window.top, 0, static_cast<std::uint16_t>(run.window.top + run.window.height - 1),
                          window_columns - 1, fe.large_save);
    run.window_open = true;
    draw_key_help(run);
}

void close_view_window(ViewRun& run) {
    if (!run.window_open) return;
    run.fe.screen.close_window(run.window.top, 0, static_cast<std::uint16_t>(run.window.top + run.window.height - 1),
                               window_columns - 1, run.fe.large_save);
    run.window_open = false;
}

// The stored positions may come from a request or an older file: keep the
// view inside the entry as it is now.
void keep_in_entry(ViewRun& run) {
    ResidentState& s = run.fe.state;
    if (s.top_line < 0 || s.top_line >= run.lines) s.top_line = 0;
    if (s.left_column < 0) s.left_column = 0;
}

ViewStep step_keyword(ViewRun& run, bool next) {
    FrontEnd& fe = run.fe;
    ResidentState& s = fe.state;
    review_save(fe);
    const std::int32_t n = fe.help.keyword_count();
    if (next ? s.keyword_index + 1 >= n : s.keyword_index <= 0) return ViewStep::stay;
    const std::int32_t old_index = s.keyword_index;
    const std::int32_t step = next ? 1 : -1;
    if (!fe.help.help_load_keyword(old_index + step)) return ViewStep::stay;
    s.keyword_index = old_index + step;
    s.menu_cursor = std::clamp(s.menu_cursor + step, 0, n - 1);
    s.menu_top = s.menu_cursor > 0 ? s.menu_cursor - 1 : 0;
    enter_entry(fe);
    return ViewStep::redraw;
}

ViewStep step_review(ViewRun& run, bool next) {
    FrontEnd& fe = run.fe;
    ConfigBlock& c = fe.config;
    if (next ? c.review_position + 1 >= c.review_count : c.review_position == 0) return ViewStep::stay;
    review_save(fe);
    const std::uint16_t old_position = c.review_position;
    c.review_position = static_cast<std::uint16_t>(next ? old_position + 1 : old_position - 1);
    if (!review_restore(fe)) {
        // That entry is no longer in the file: stay where we are.
        c.review_position = old_position;
        if (!review_restore(fe)) {
            run.code = screen_code::leave;
            return ViewStep::end;
        }
    }
    return ViewStep::redraw;
}

ViewStep handle_key(ViewRun& run, const Key& k) {
    if (const std::optional<ViewStep> moved = move_in_entry(run, k)) return *moved;
    if (!k.extended()) {
        switch (k.character) {
        case key::escape: run.code = screen_code::leave; return ViewStep::end;
        case key::backspace: run.code = screen_code::keyword_menu; return ViewStep::end;
        case '-': return step_review(run, false);
        case '+': return step_review(run, true);
        case 'S':
        case 's': return pick_on_screen(run);
        default: return ViewStep::stay;
        }
    }
    switch (k.scan) {
    case key::ctrl_page_up: return step_keyword(run, false);
    case key::ctrl_page_down: return step_keyword(run, true);
    case key::f1: return paste_block(run);
    case key::f3: return search_text(run, false);
    case key::f4: return search_text(run, true);
    default: return ViewStep::stay;
    }
}

} // namespace

ViewWindow place_window(std::uint16_t rows, std::uint16_t reference_row, bool zoom) {
    const int r = rows;
    const int c = reference_row;
    ViewWindow w;
    if (c >= 25) {
        w = {0, 25};
    } else if (r - c - 1 >= 25) {
        w = {static_cast<std::uint16_t>(r - 25), 25};
    } else if (r - c - 1 < c) {
        w = zoom ? ViewWindow{0, 25} : ViewWindow{0, static_cast<std::uint16_t>(c)};
    } else {
        w = zoom ? ViewWindow{static_cast<std::uint16_t>(r - 25), 25}
                 : ViewWindow{static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(r - c - 1)};
    }
    return w;
}

bool reload_entry(ViewRun& run) {
    FrontEnd& fe = run.fe;
    if (!fe.help.is_open() || !fe.help.help_load_keyword(fe.state.keyword_index)) return false;
    run.lines = fe.help.help_read_directory() ? fe.help.line_count() : 0;
    return true;
}

void draw_key_help(ViewRun& run) {
    ScreenServices& s = run.fe.screen;
    const auto rule = static_cast<std::uint16_t>(run.window.top + run.window.height - 2);
    frame_row(s, rule);
    s.put_text(s.cell_address(rule, 3), rule_help, 0, 77);
    frame_row(s, static_cast<std::uint16_t>(rule + 1));
    s.put_text(s.cell_address(static_cast<std::uint16_t>(rule + 1), 1), frame_help, 0, 79);
}

void show_rows(ViewRun& run, std::uint16_t first, std::uint16_t count) {
    FrontEnd& fe = run.fe;
    HelpFile& h = fe.help;
    std::int32_t k = fe.state.top_line + first;
    std::uint32_t position = 0;
    if (k >= run.lines || !h.help_line_position(k, position)) return;
    fe.screen.set_view_left_column(static_cast<std::uint16_t>(fe.state.left_column));
    for (std::uint16_t r = first; r < first + count && r < run.text_rows() && k < run.lines; ++r, ++k) {
        if (!h.help_read_line(h.line_length(k))) return;
        fe.screen.write_view_line(static_cast<std::uint16_t>(run.first_row() + r), 2, h.line_text());
    }
}

void draw_text(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ScreenServices& s = fe.screen;
    s.clear_window(0, fe.config.attr_normal, static_cast<std::uint8_t>(run.first_row()), 1,
                   static_cast<std::uint8_t>(run.last_row()), window_columns - 2, 0);
    frame_row(s, run.window.top);
    const std::string title = " " + literal_text(fe.help.keyword()) + " ";
    s.put_text(s.cell_address(run.window.top, 1), title, 0, window_columns - 2);
    show_rows(run, 0, run.text_rows());
}

void mark_match(ViewRun& run, bool set) {
    const ResidentState& s = run.fe.state;
    const SearchMatch& m = s.marked;
    const int row = m.line - s.top_line;
    if (row < 0 || row >= run.text_rows()) return;
    // Only the part of the match inside the 76 visible columns.
    const int left = s.left_column;
    const int start = std::max<int>(m.column, left);
    const int end = std::min<int>(m.column + m.length, left + 76);
    if (start >= end) return;
    run.fe.screen.mark_cells(static_cast<std::uint16_t>(run.first_row() + row),
                             static_cast<std::uint16_t>(2 + start - left), static_cast<std::uint16_t>(end - start),
                             set);
}

std::uint16_t view_entry(FrontEnd& fe, bool mark) {
    ViewRun run{fe};
    fe.state.quick_return = 1;
    bool place = true;
    for (;;) {
        run.lines = fe.help.help_read_directory() ? fe.help.line_count() : 0;
        keep_in_entry(run);
        if (fe.config.graphics_view != 0) {
            close_view_window(run);
            place = true;
            const PictureOutcome outcome = show_pictures(fe);
            if (outcome == PictureOutcome::leave || outcome == PictureOutcome::keyword_menu) {
                run.code = outcome == PictureOutcome::leave ? screen_code::leave : screen_code::keyword_menu;
                break;
            }
            if (outcome == PictureOutcome::text) fe.config.graphics_view = 0;
            continue;
        }
        if (place) {
            close_view_window(run);
            open_view_window(run);
            place = false;
        }
        draw_text(run);
        if (mark) {
            fe.state.marked = fe.state.match;
            if (fe.state.marked.length == 0) fe.state.marked.length = fe.state.search_length;
            mark_match(run, true);
            mark = false;
        }
        ViewStep step = ViewStep::stay;
        while (step == ViewStep::stay) {
            set_cursor(fe, fe.state.reference_row, fe.state.reference_column);
            step = handle_key(run, fe.screen.read_key());
        }
        if (step == ViewStep::end) break;
        if (step == ViewStep::reopen) place = true;
    }
    close_view_window(run);
    fe.help.close();
    if (!run.scan_on) review_save(fe);
    return run.code;
}

} // namespace kiv
