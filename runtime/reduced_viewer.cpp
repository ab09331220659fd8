// The run-time module's viewer loop: the window placed as the help program
// places it, the entry drawn by the help program's line display, its notes
// editor and picture display reused as they are; only the keys and the key
// help differ.
#include "runtime/reduced_viewer.hpp"

#include "format/help_file.hpp"
#include "viewer/graphics_view.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/dialogs.hpp"
#include "viewer/view_run.hpp"

#include <algorithm>
#include <string_view>

namespace kiv {
namespace {

constexpr std::string_view rule_help = " Arrow keys:scroll  Z:zoom  G:graphics  N:notes  ESC:exit help ";
constexpr std::uint16_t window_columns = 80;
constexpr int max_left_column = 180;

void frame_row(ScreenServices& s, std::uint16_t row) { s.draw_frame(s.cell_address(row, 0), window_columns, 1, 0); }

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

void scroll_text(ViewRun& run, bool downwards) {
  run.fe.screen.clear_window(1, run.fe.config.attr_normal, static_cast<std::uint8_t>(run.first_row()), 1,
                             static_cast<std::uint8_t>(run.last_row()), window_columns - 2, downwards ? 1 : 0);
}

ViewStep show_picture_line(ViewRun& run) {
  FrontEnd& fe = run.fe;
  std::int32_t k = fe.help.help_find_marker_forward(fe.state.top_line - 1, graphics_marker);
  if (k < 0) k = fe.help.help_find_marker_backward(fe.state.top_line, graphics_marker);
  if (k < 0) return ViewStep::stay;
  fe.state.top_line = static_cast<std::int16_t>(k);
  fe.config.graphics_view = 1;
  fe.state.pan_x = -1;
  return ViewStep::redraw;
}

ViewStep move_left_column(ViewRun& run, int by) {
  std::int16_t& left = run.fe.state.left_column;
  if (by > 0 ? left >= max_left_column : left <= 0) return ViewStep::stay;
  left = static_cast<std::int16_t>(std::clamp(left + by, 0, max_left_column));
  return ViewStep::redraw;
}

ViewStep handle_key(ViewRun& run, const Key& k) {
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
      case key::escape: run.code = screen_code::leave; return ViewStep::end;
      case 'Z': case 'z':
        if (!run.zoom && run.window.height == 25) return ViewStep::stay;
        run.zoom = !run.zoom;
        return ViewStep::reopen;
      case 'N': case 'n': return edit_notes(run);
      case 'G': case 'g': return show_picture_line(run);
      default: return ViewStep::stay;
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
    default: return ViewStep::stay;
  }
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
