// Editing the notes lines in the viewer's window. Each edited line is
// written back into the help file by the reader, which checks that the line
// is still a notes line and never leaves it half-written; a failure is told
// to the user, never lost in silence.
#include "viewer/dialogs.hpp"
#include "viewer/view_run.hpp"

#include <array>
#include <cstring>
#include <string>

namespace kiv {
namespace {

constexpr std::uint8_t notes_written = 0, notes_cannot_open = 1, notes_changed = 2, notes_write_failed = 3;

std::string notes_failure(std::uint8_t result, std::string_view name) {
    const std::string n(name);
    switch (result) {
    case notes_cannot_open: return "Cannot write notes to [" + n + "]";
    case notes_changed: return "[" + n + "] has changed: notes not written";
    case notes_write_failed: return "Write error on [" + n + "]: notes not written";
    default: return "Cannot open [" + n + "]";
    }
}

// The note text of line k as the file holds it now.
void read_note(ViewRun& run, std::int32_t k, std::array<char, max_notes_chars + 1>& text) {
    HelpFile& h = run.fe.help;
    text.fill('\0');
    std::uint32_t position = 0;
    if (!h.help_line_position(k, position) || !h.help_read_line(h.line_length(k))) return;
    const std::string_view shown = h.line_text();
    if (shown.empty() || shown[0] != ']') return;
    const std::string_view note = shown.substr(1, max_notes_chars);
    std::memcpy(text.data(), note.data(), note.size());
}

} // namespace

ViewStep edit_notes(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ScreenServices& s = fe.screen;
    HelpFile& h = fe.help;
    const std::int32_t top = fe.state.top_line;
    const std::int32_t below = top + run.text_rows();
    bool touched = false;
    std::int32_t k = h.help_find_marker_forward(top - 1, notes_marker);
    while (k >= 0 && k < below && k < run.lines) {
        touched = true;
        const auto row = static_cast<std::uint16_t>(run.first_row() + (k - top));
        s.fill_attribute(s.cell_address(row, 2).plus(1), 76, fe.config.attr_selection);
        s.put_text(s.cell_address(row, 2), "]", 0, 1);
        std::array<char, max_notes_chars + 1> text{};
        read_note(run, k, text);
        const std::uint8_t key = edit_field(fe, row, 3, max_notes_chars, text, true);
        s.fill_attribute(s.cell_address(row, 2).plus(1), 76, fe.config.attr_normal);
        if (key == 0) break; // ESC: nothing written

        const std::uint8_t result = h.write_notes_line(k, std::string_view(text.data()));
        if (result != notes_written) {
            message_line(fe, notes_failure(result, config_name_text(fe.config.help_file)), 0);
            // Another program rewrote the file: nothing read before may stand.
            if (result == notes_changed) {
                h.close();
                (void)help_open(fe);
            }
            if (!h.is_open()) {
                run.code = screen_code::leave;
                return ViewStep::end;
            }
            break; // the edit is not kept: the line is shown from the file
        }
        if (key == 1) break;
        if (key == 2) {
            k = h.help_find_marker_forward(k, notes_marker);
        } else {
            k = h.help_find_marker_backward(k, notes_marker);
            if (k < top) break;
        }
    }
    if (!touched) return ViewStep::stay;
    if (!reload_entry(run)) {
        run.code = screen_code::leave;
        return ViewStep::end;
    }
    return ViewStep::redraw;
}

} // namespace kiv
