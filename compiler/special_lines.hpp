// The two kinds of line stored verbatim: notes lines (']'), fixed-size room
// for the user's own notes, and graphics lines ('?'), which name the
// pictures an entry shows. Both drop attribute toggles; a graphics line is
// parsed by a small state machine and dropped whole when it is malformed.
#pragma once

#include <optional>
#include <string_view>

#include "compiler/report.hpp"
#include "format/help_file.hpp"

namespace kiv {

// The stored form of a notes line. Diagnostics go to `diagnostics` when it
// is given (the first pass) and nowhere otherwise.
[[nodiscard]] NotesLine process_notes_line(std::string_view delivered, Diagnostics* diagnostics);

// The graphics line, or nothing when it is not valid.
[[nodiscard]] std::optional<GraphicsLine> parse_graphics_line(std::string_view delivered, Diagnostics* diagnostics);

} // namespace kiv
