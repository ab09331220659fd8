// The first pass's shortcut for the common text line of a plain ASCII
// source: its characters are counted straight from the source buffer, with
// the open toggles run through it, without the line being stored or
// processed into a copy. Lines it does not take (a class marker first, an
// escape other than a toggle, control bytes, a nesting error, lines that
// may reach the length limits) are left to the reader and the processing.
#pragma once

#include <array>

#include "compiler/source_stream.hpp"
#include "compiler/text_line.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

// Counts into `counts` (four tables, bytes spread over them in turn) what
// process_text_line would store for the next line, updates `open`, moves
// the source past the line and answers true; or answers false having
// changed nothing.
[[nodiscard]] bool count_ascii_text_line(SourceStream& source, ToggleStack& open, std::array<CharCounts, 4>& counts);

} // namespace kiv
