// The passes' shortcut for the common text line of a plain ASCII source:
// the first pass counts its characters straight from the source buffer,
// the second reads and processes it in one copy, with the open toggles run
// through it, instead of storing it and processing a copy. Lines it does not take (a class marker first, an
// escape other than a toggle, control bytes, a nesting error, lines that
// may reach the length limits) are left to the reader and the processing.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/source_stream.hpp"
#include "compiler/text_line.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

// The counts of the lines counted in place: the bytes of a run of such
// lines that lie one after another in the source buffer are counted in one
// go, and each line corrects for what its processing leaves out or adds.
// The run must be counted (flush) before the buffer's bytes change, that
// is before anything else reads from the source.
class InPlaceCounts {
public:
    explicit InPlaceCounts(std::array<CharCounts, 4>& counts) : counts_(counts) {}
    InPlaceCounts(const InPlaceCounts&) = delete;
    InPlaceCounts& operator=(const InPlaceCounts&) = delete;
    ~InPlaceCounts() { flush(); }

    void flush();

private:
    friend bool count_ascii_text_line(SourceStream& source, ToggleStack& open, InPlaceCounts& counts);
    // Bytes [first, last) are added at the next flush; starts a new run
    // when they do not follow the run so far.
    void add(const std::uint8_t* first, const std::uint8_t* last);

    std::array<CharCounts, 4>& counts_;
    const std::uint8_t* run_first_ = nullptr;
    const std::uint8_t* run_last_ = nullptr;
};

// Counts what process_text_line would store for the next line, updates
// `open`, moves the source past the line and answers true; or answers
// false having changed nothing.
[[nodiscard]] bool count_ascii_text_line(SourceStream& source, ToggleStack& open, InPlaceCounts& counts);

// The second pass's side: reads the next line and processes it in one
// go into `out` when it is such a line, updating `open`; false, having
// changed nothing, for any other line.
[[nodiscard]] bool take_ascii_text_line(SourceStream& source, ToggleStack& open, ProcessedLine& out);

} // namespace kiv
