// The run-time module's viewer loop: the window placed as the help program
// places it, the entry drawn by the help program's line display, its notes
// editor and picture display reused as they are; only the keys and the key
// help differ.
#include "runtime/reduced_viewer.hpp"

#include "format/help_file.hpp"
#include "viewer/dialogs.hpp"
#include "viewer/graphics_view.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/view_run.hpp"

#include <algorithm>
#include <string_view>

namespace kiv {
namespace {

constexpr std::string_view rule_help = " Arrow keys:scroll  Z:zoom  G:graphics  N:notes  ESC:exit help ";
constexpr std::uint16_t window_columns = 80;

void frame_row(ScreenServices& s, std::uint16_t row) {
    s.draw_frame(s.cell_address(row, 0), window_columns, 1, 0);
}

std::uint16_t window_bottom(const ViewRun& run) {
    return static_cast<std::uint16_t>(run.window.top + run.window.height - 1);
}

void draw_runtime_key_help(ViewRun& run) {
    ScreenServices& s = run.fe.screen;
    const auto rule = static_cast<std::uint16_t>(window_bottom(run) - 1);
    frame_row(s, rule);
    s.put_text(s.cell_address(rule, 8), rule_help, 0, 72);
    frame_row(s, window_bottom(run));
}

void open_window(ViewRun& run) {
    FrontEnd& fe = run.fe;
    run.window = place_window(fe.rows(), fe.state.reference_row, run.zoom);
    fe.screen.open_window(run.window.top, 0, window_bottom(run), window_columns - 1, fe.large_save);
    run.window_open = true;
    draw_runtime_key_help(run);
}

void close_window(ViewRun& run) {
    if (!run.window_open) return;
    run.fe.screen.close_window(run.window.top, 0, window_bottom(run), window_columns - 1, run.fe.large_save);
    run.window_open = false;
}

ViewStep handle_key(ViewRun& run, const Key& k) {
    if (const std::optional<ViewStep> moved = move_in_entry(run, k)) return *moved;
    if (k.is(key::escape)) {
        run.code = screen_code::leave;
        return ViewStep::end;
    }
    return ViewStep::stay;
}

// The picture display with the keys the run-time module lacks taken out
// of the keyboard stream while it runs.
PictureOutcome show_runtime_pictures(FrontEnd& fe) {
    fe.kernel.set_popup_key_filter(runtime_picture_key_ignored);
    const PictureOutcome outcome = show_pictures(fe);
    fe.kernel.set_popup_key_filter({});
    return outcome;
}

} // namespace

bool runtime_picture_key_ignored(std::uint16_t key_word) {
    const auto character = static_cast<std::uint8_t>(key_word & 0xFF);
    const auto scan = static_cast<std::uint8_t>(key_word >> 8);
    if (character == key::backspace || character == '-' || character == '+') return true;
    return character == 0 && (scan == key::ctrl_page_up || scan == key::ctrl_page_down);
}

void run_reduced_viewer(FrontEnd& fe) {
    ViewRun run{fe};
    bool place = true;
    for (;;) {
        run.lines = fe.help.help_read_directory() ? fe.help.line_count() : 0;
        if (fe.state.top_line < 0 || fe.state.top_line >= run.lines) fe.state.top_line = 0;
        if (fe.config.graphics_view != 0) {
            close_window(run);
            place = true;
            if (show_runtime_pictures(fe) == PictureOutcome::leave) break;
            // Back to text (G, or nothing to show); the other outcomes need keys
            // that never reach the display here.
            fe.config.graphics_view = 0;
            if (!fe.help.is_open() || !fe.help.help_load_keyword(fe.state.keyword_index)) break;
            continue;
        }
        if (place) {
            close_window(run);
            open_window(run);
            place = false;
        }
        draw_text(run);
        ViewStep step = ViewStep::stay;
        while (step == ViewStep::stay) {
            set_cursor(fe, fe.state.reference_row, fe.state.reference_column);
            step = handle_key(run, fe.screen.read_key());
        }
        if (step == ViewStep::end) break;
        if (step == ViewStep::reopen) place = true;
    }
    close_window(run);
    fe.help.close();
}

} // namespace kiv
