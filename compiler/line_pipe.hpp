// The first pass's supply of source lines, read ahead of it: each line is
// read, classified, and when it is a text line of an entry in document
// text, processed (the open toggles run through them in source order) and
// counted. The first pass gets each line's class, reader_state and source
// position with what processing found, and the text only of the lines it
// looks at, so the bytes stay on the thread that read them.
//
// A plain ASCII source is read in segments of whole lines on several
// threads at once, since every line of it starts in the same reader_state.
// Each segment is read as if no attribute were open at its start and a
// keyword had been seen before it; the first pass takes the segments in
// order, and reads again on its own thread the rare segment for which that
// guess was wrong. Other formats are read by one thread ahead of the first
// pass; without threads everything happens on demand.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "compiler/line_class.hpp"
#include "compiler/reader.hpp"
#include "compiler/text_line.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

class LinePipe {
public:
    struct Line {
        LineClass cls = LineClass::text;
        // Empty for text and comment lines, which the first pass never
        // reads, except a processed line with a warning to show.
        std::string_view text;
        std::uint16_t state = 0;   // reader_state delivered with the line
        std::int64_t position = 0; // source position after the line
        // Text lines of an entry in document text are processed (and
        // counted): what the processing found.
        bool processed_line = false;
        bool nesting_error = false;
        bool truncated = false;
        // A processed text line without a warning stands for the run of
        // such lines that it ends: how many.
        std::uint32_t lines = 1;
    };

    // `open` is the open toggle stack; the pipe uses it until it ends.
    // `threads` false keeps everything on the calling thread.
    // `segment_bytes` is the size of a segment of a plain ASCII source.
    LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader, bool compatibility, ToggleStack& open,
             bool threads = true, std::int64_t segment_bytes = default_segment_bytes);
    ~LinePipe();
    LinePipe(const LinePipe&) = delete;
    LinePipe& operator=(const LinePipe&) = delete;

    // The next line; false at the end of input. The text stays valid until
    // the next call.
    [[nodiscard]] bool next(Line& line);
    // The character counts of every processed line, once next() has
    // answered false.
    [[nodiscard]] CharCounts counts() const;

    // Large enough that hand-overs are few (each a sleep and a wake-up),
    // small enough that the parts keep four readers busy on 10 MB.
    static constexpr std::int64_t default_segment_bytes = 1024 * 1024;

private:
    struct Batch {
        struct Entry {
            std::int64_t position;
            std::uint32_t offset;
            std::uint16_t length;
            std::uint16_t state;
            LineClass cls;
            std::uint8_t processing; // bit 0 processed, 1 nesting error, 2 truncated
            std::uint32_t lines = 1; // a run of processed text lines without warnings
        };
        // Adds a processed text line without a warning, to the run before
        // it when there is one.
        void add_counted(std::int64_t position, std::uint16_t state) {
            if (!entries.empty()) {
                Entry& last_entry = entries.back();
                if (last_entry.cls == LineClass::text && last_entry.processing == 1 && last_entry.state == state) {
                    last_entry.position = position;
                    ++last_entry.lines;
                    return;
                }
            }
            entries.push_back({position, static_cast<std::uint32_t>(bytes.size()), 0, state, LineClass::text, 1});
        }
        std::vector<char> bytes;
        std::vector<Entry> entries;
        bool last = false;
        void clear() {
            bytes.clear();
            entries.clear();
            last = false;
        }
    };
    // One reader's working state: its stream, reader_state and open
    // toggles, and the counts of what it processed.
    struct alignas(64) Reading {
        SourceStream* source = nullptr;
        ReaderState* state = nullptr;
        ToggleStack* open = nullptr;
        SourceLine line;
        bool seen_keyword = false;
        ProcessedLine processed;
        // Four tables in turn: in a run of equal bytes (blanks) each
        // increment would otherwise wait for the one before.
        std::array<CharCounts, 4> counts{};
        bool keyword_found = false; // a keyword line since the last take_counts
        // Adds the counts into `into` and starts them again.
        void take_counts(CharCounts& into);
    };
    // A segment reader's own stream and states.
    struct Worker {
        SourceStream source;
        ReaderState state;
        ToggleStack open;
        Reading reading;
        std::thread thread;
        // Signalled when a slot of this worker's comes free (slot i is
        // always worker i % workers' own), so that no wake-up is for all.
        std::condition_variable slot_free;
    };
    // A segment of a plain ASCII source: the lines that start in it.
    struct alignas(64) Segment {
        std::int64_t number = -1; // which segment the slot holds
        std::int64_t next = 0;    // the segment that may use the slot next
        bool ready = false;
        std::int64_t start = 0;
        std::int64_t end = 0;
        Batch batch;
        bool keyword_seen = false; // a keyword line among its lines
        bool ended = false;        // the input ended in it (or a Ctrl-Z)
        ToggleStack open_after;
        CharCounts counts{};
    };
    static constexpr std::size_t batch_bytes = 32 * 1024;
    static constexpr std::size_t batch_lines = 2048;
    static constexpr std::size_t batch_count = 6;
    static constexpr std::size_t segment_threads = 4;

    // Reads lines into `batch`: up to `end` when it is not negative, else
    // until the batch is full. False when the input ended.
    bool read_lines(Reading& r, Batch& batch, std::int64_t end);
    std::uint8_t process(Reading& r); // its line, a text line to process: its flags
    void fill(Batch& batch);          // the single reader's next batch
    void produce();                   // the single reading thread
    std::unique_ptr<Batch> take(std::deque<std::unique_ptr<Batch>>& queue);
    void put(std::deque<std::unique_ptr<Batch>>& queue, std::unique_ptr<Batch> batch);

    bool start_segments(std::int64_t segment_bytes);
    void read_segments(Worker& worker, std::size_t index);
    [[nodiscard]] std::int64_t line_start_from(SourceStream& stream, std::int64_t position) const;
    void read_segment(Worker& worker, Segment& segment, std::int64_t number);
    bool next_segment(); // moves to the next segment; false at the end
    void stop_segments();

    // What each thread changes sits on cache lines of its own: the
    // threads would otherwise slow each other down with every byte.
    SourceStream& source_;
    ReaderState& state_;
    ReadSourceLine reader_;
    bool compatibility_;
    ToggleStack& open_;
    std::int64_t start_position_;
    ReaderState start_state_;
    ToggleStack start_open_;
    bool ascii_; // a plain ASCII source: text lines may be counted in place

    Reading single_; // the reading thread's, or the caller's when there is none

    alignas(64) std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> free_;
    std::deque<std::unique_ptr<Batch>> full_; // ready for the first pass
    bool stop_ = false;
    std::thread thread_;
    bool threaded_ = false;

    // Segmented reading.
    bool segmented_ = false;
    std::int64_t segment_bytes_ = 0;
    std::int64_t segment_count_ = 0;
    std::vector<std::unique_ptr<Segment>> slots_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::condition_variable segment_ready_; // for the first pass
    std::int64_t awaited_ = -1;             // the segment it waits for
    std::int64_t segment_ = -1;             // the first pass's segment
    const Batch* segment_batch_ = nullptr;
    bool segments_done_ = false;
    ToggleStack redo_open_;
    ToggleStack open_before_;     // the open toggles after the segments taken
    bool keyword_before_ = false; // a keyword among them
    CharCounts segment_counts_{};

    alignas(64) std::unique_ptr<Batch> current_; // the first pass's
    std::size_t index_ = 0;
};

} // namespace kiv
