// Notes line processing: the text after the ']' is kept without toggles,
// cut to the 75 characters a notes line holds.
#include <string>

#include "compiler/source_line.hpp"
#include "compiler/special_lines.hpp"

namespace kiv {

NotesLine process_notes_line(std::string_view delivered, Diagnostics* diagnostics) {
    std::string text;
    bool removed = false;
    for (char c : delivered) {
        if (is_toggle_or_escape(static_cast<std::uint8_t>(c))) removed = true;
        else text += c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (removed && diagnostics)
        diagnostics->report(true, Level::warning, "Attribute toggle in modifiable line ignored\n", delivered);
    if (text.size() > max_notes_chars + 1) {
        if (diagnostics)
            diagnostics->report(true, Level::error, "Modifiable line longer than 75 characters - truncated\n",
                                delivered);
        text.resize(max_notes_chars + 1);
    }
    NotesLine line;
    line.set_note(std::string_view(text).substr(text.empty() ? 0 : 1));
    return line;
}

} // namespace kiv
