// Everything one run of the compiler works on, shared by its stages: the
// settings, the source and its reader, the temporary record file, the
// output file, keyword_slots and the frequency counts. The stages are run
// in order by the driver; each returns false after a FATAL ERROR.
#pragma once

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "compiler/line_encoder.hpp"
#include "compiler/line_pipe.hpp"
#include "compiler/output_file.hpp"
#include "compiler/reader.hpp"
#include "compiler/report.hpp"
#include "compiler/settings.hpp"
#include "compiler/source_stream.hpp"
#include "compiler/temp_file.hpp"
#include "compiler/text_line.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

// The slot of an embedded keyword in the first pass: it belongs to the block
// of the records before it. No source position takes this value.
inline constexpr std::uint32_t embedded_slot = std::numeric_limits<std::uint32_t>::max();

inline constexpr std::size_t output_buffer_size = 256 * 1024;

struct Compilation {
    Compilation(const Settings& s, Diagnostics& d) : settings(s), diagnostics(d) {}

    const Settings& settings;
    Diagnostics& diagnostics;
    bool helper_threads = true;                                   // false: every stage on the calling thread
    std::int64_t segment_bytes = LinePipe::default_segment_bytes; // parts read side by side
    std::size_t group_records = 256; // records per group of blocks read side by side (some 256 KB)
    // The source, the reader state and the open toggles belong to the
    // reading thread of each pass (or the pass itself when parts are read
    // side by side): cache lines of their own.
    alignas(64) SourceStream source;
    ReadSourceLine read_source_line = nullptr;
    alignas(64) ReaderState reader_state;
    alignas(64) std::int64_t source_start = 0; // where the first pass begins reading
    TempFile temp;
    OutputFile output;

    // One 4-byte value per keyword and two more: source positions in the
    // first pass, text pointers in the second, then the sort's links.
    std::vector<std::uint32_t> keyword_slots;
    std::int32_t max_keywords = 0;
    std::int32_t keyword_count = 0;  // N
    std::uint64_t running_size = 42; // + 38 gives the text area offset

    CharCounts counts{};
    NibbleTables tables;
    CodeMap codes{};
    LineEncoder encoder; // of codes, once they are known
    alignas(64) ToggleStack open_toggles;
    std::uint64_t text_end = 0;    // offset after the last block
    std::uint64_t strings_end = 0; // offset after the last keyword record
};

// Allocates keyword_slots as the largest of 100002, 95002, ... entries that
// memory allows, and sets max_keywords.
void allocate_keyword_slots(Compilation& c);

[[nodiscard]] bool run_first_pass(Compilation& c);
[[nodiscard]] bool lay_out_file(Compilation& c);
[[nodiscard]] bool run_second_pass(Compilation& c);
[[nodiscard]] bool install_text_pointers(Compilation& c);
// Sorts records 1..N through keyword_slots; returns the first record's
// number (0 when there are none).
[[nodiscard]] std::int32_t sort_keywords(Compilation& c);

// The same sort on a thread of its own, started once the first pass has
// written every record: it needs nothing else, so it runs beside the
// second pass. Without threads take() sorts there and then.
class SortAhead {
public:
    explicit SortAhead(Compilation& c);
    ~SortAhead();
    SortAhead(const SortAhead&) = delete;
    SortAhead& operator=(const SortAhead&) = delete;
    // What sort_keywords does, once keyword_slots is free for the links.
    [[nodiscard]] std::int32_t take();

private:
    Compilation& c_;
    std::vector<std::uint32_t> links_;
    std::int32_t head_ = 0;
    bool sorted_ = false;
    std::thread thread_;
};
[[nodiscard]] bool write_keywords(Compilation& c, std::int32_t head);
[[nodiscard]] bool write_max_keyword_length(Compilation& c);

} // namespace kiv
