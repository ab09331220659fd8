// The keys that move about an entry, shared by the help viewer and the
// run-time module's viewer: scrolling by rows and pages, the left offset,
// zoom, notes and the step into the entry's picture.
#include "viewer/view_run.hpp"

#include <algorithm>

namespace kiv {
namespace {

// Turns a key into a change of the entry's position, offset or zoom, and tells the caller through
// a ViewStep what remains to be done. Moves by one row scroll the window and draw the new row
// here, so they return stay; larger moves change the shared state and ask for a redraw. A key not
// handled here gives nullopt.
constexpr int max_left_column = 180;
constexpr std::uint8_t text_right_column = 78;

void scroll_text(ViewRun& run, bool downwards) {
    run.fe.screen.clear_window(1, run.fe.config.attr_normal, static_cast<std::uint8_t>(run.first_row()), 1,
                               static_cast<std::uint8_t>(run.last_row()), text_right_column, downwards ? 1 : 0);
}

// The first graphics line at or after the top line, else the last before it.
ViewStep show_picture_line(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ResidentState& s = fe.state;
    std::int32_t k = fe.help.help_find_marker_forward(s.top_line - 1, graphics_marker);
    if (k < 0) k = fe.help.help_find_marker_backward(s.top_line, graphics_marker);
    if (k < 0) return ViewStep::stay;
    s.top_line = static_cast<std::int16_t>(k);
    fe.config.graphics_view = 1;
    s.pan_x = -1;
    return ViewStep::redraw;
}

ViewStep move_left_column(ViewRun& run, int by) {
    std::int16_t& left = run.fe.state.left_column;
    if (by > 0 ? left >= max_left_column : left <= 0) return ViewStep::stay;
    left = static_cast<std::int16_t>(std::clamp(left + by, 0, max_left_column));
    return ViewStep::redraw;
}

} // namespace

std::optional<ViewStep> move_in_entry(ViewRun& run, const Key& k) {
    ResidentState& s = run.fe.state;
    const int rows = run.text_rows();
    const int lines = run.lines;
    const int top = s.top_line;
    const auto set_top = [&](int t) {
        s.top_line = static_cast<std::int16_t>(t);
        return ViewStep::redraw;
    };
    if (!k.extended()) {
        switch (k.character) {
        case 'Z':
        case 'z':
            if (!run.zoom && run.window.height == 25) return ViewStep::stay;
            run.zoom = !run.zoom;
            return ViewStep::reopen;
        case 'N':
        case 'n': return edit_notes(run);
        case 'G':
        case 'g': return show_picture_line(run);
        default: return std::nullopt;
        }
    }
    switch (k.scan) {
    case key::up:
        if (top <= 0) return ViewStep::stay;
        scroll_text(run, true);
        s.top_line = static_cast<std::int16_t>(top - 1);
        show_rows(run, 0, 1);
        return ViewStep::stay;
    case key::down:
        if (top + 1 >= lines) return ViewStep::stay;
        scroll_text(run, false);
        s.top_line = static_cast<std::int16_t>(top + 1);
        show_rows(run, static_cast<std::uint16_t>(rows - 1), 1);
        return ViewStep::stay;
    case key::page_up: return top > 0 ? set_top(std::max(0, top - rows)) : ViewStep::stay;
    case key::page_down: return top + rows < lines ? set_top(std::min(top + rows, lines - rows)) : ViewStep::stay;
    case key::home: return set_top(0);
    case key::end: return top + rows < lines ? set_top(lines - rows) : ViewStep::stay;
    case key::right: return move_left_column(run, 5);
    case key::ctrl_right: return move_left_column(run, 76);
    case key::left: return move_left_column(run, -5);
    case key::ctrl_left: return move_left_column(run, -76);
    default: return std::nullopt;
    }
}

} // namespace kiv
