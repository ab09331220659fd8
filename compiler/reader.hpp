// The source readers' common interface. A reader turns its format into plain
// source lines, one per call, and reports in ReaderState whether the line is
// document text. The driver picks one reader per run by the source format;
// each reader lives in a file of its own beside the others.
#pragma once

#include <cstdint>

#include "compiler/settings.hpp"
#include "compiler/source_line.hpp"
#include "compiler/source_stream.hpp"

namespace kiv {

// What a reader keeps between calls. `value` is the reader_state: 0 in
// document text, other values for lines the word processor does not print.
// The layout fields serve the WordPerfect readers (page margin and paragraph
// indent in character columns, and where the open 5.0 hidden group lies).
struct ReaderState {
    static constexpr int default_margin = 10;

    std::uint16_t value = 0;
    int left_margin = default_margin;
    int current_indent = default_margin;
    // The WordPerfect 5.0 hidden group being read: the offset of its opening
    // code and of its trailing length word (no_position: none known). Kept
    // as positions rather than a countdown so that they stay right across
    // codes inside the group and across the second pass's seeks.
    static constexpr std::int64_t no_position = -1;
    std::int64_t hidden_group_start = no_position;
    std::int64_t hidden_group_trailer = no_position;

    // The start of a pass: document text, default margin and indent.
    void start_pass() {
        value = 0;
        left_margin = default_margin;
        current_indent = default_margin;
        hidden_group_start = no_position;
        hidden_group_trailer = no_position;
    }
};

// read_source_line of one format. Both passes call it from a thread of
// their own (the first pass's LinePipe, the second pass's BlockReader),
// one call at a time, so a reader keeps everything it remembers between
// calls in ReaderState and the stream, never in static variables. It
// delivers the next line into `line` (its bytes, then a NUL) and sets
// `state`; returns 1, or 0 at the end of input when no line was delivered.
using ReadSourceLine = int (*)(SourceStream& source, ReaderState& state, SourceLine& line);

[[nodiscard]] int read_ascii_line(SourceStream& source, ReaderState& state, SourceLine& line);
[[nodiscard]] int read_wordstar4_line(SourceStream& source, ReaderState& state, SourceLine& line);
[[nodiscard]] int read_wordstar5_line(SourceStream& source, ReaderState& state, SourceLine& line);
[[nodiscard]] int read_wordperfect42_line(SourceStream& source, ReaderState& state, SourceLine& line);
[[nodiscard]] int read_wordperfect50_line(SourceStream& source, ReaderState& state, SourceLine& line);

// The reader of a format, or nullptr when this build has none for it.
[[nodiscard]] ReadSourceLine reader_for(SourceFormat format);

} // namespace kiv
