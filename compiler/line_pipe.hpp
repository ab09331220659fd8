// The first pass's supply of source lines, in two stages ahead of it: a
// reading thread runs read_source_line and fills batches of lines, each
// with its reader_state and the source position after it; a processing
// thread then processes the text lines of the entries (the open toggles run
// through them in source order), so the first pass gets each line both as
// delivered and as processed. Without threads both happen on demand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "compiler/reader.hpp"
#include "compiler/text_line.hpp"

namespace kiv {

class LinePipe {
public:
    struct Line {
        std::string_view text;
        std::uint16_t state = 0;      // reader_state delivered with the line
        std::int64_t position = 0;    // source position after the line
        // Text lines of an entry in document text: the processed line.
        bool processed_line = false;
        std::string_view processed;
        bool nesting_error = false;
        bool truncated = false;
    };

    // `open` is the open toggle stack; the pipe uses it until it ends.
    // `threads` false keeps everything on the calling thread.
    LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader, bool compatibility,
             ToggleStack& open, bool threads = true);
    ~LinePipe();
    LinePipe(const LinePipe&) = delete;
    LinePipe& operator=(const LinePipe&) = delete;

    // The next line; false at the end of input. The text stays valid until
    // the next call.
    [[nodiscard]] bool next(Line& line);

private:
    struct alignas(64) Batch { // each on cache lines of its own: stages fill different batches at once
        struct Entry {
            std::uint32_t offset;
            std::uint32_t length;
            std::uint16_t state;
            std::int64_t position;
            std::uint32_t processed_offset = 0;
            std::uint16_t processed_length = 0;
            std::uint8_t processing = 0; // bit 0 processed, 1 nesting error, 2 truncated
        };
        std::vector<char> bytes;
        std::vector<Entry> entries;
        bool last = false;
        void clear() {
            bytes.clear();
            entries.clear();
            last = false;
        }
    };
    static constexpr std::size_t batch_bytes = 64 * 1024;
    static constexpr std::size_t batch_count = 6;

    void fill(Batch& batch);    // reads lines
    void process(Batch& batch); // processes the text lines among them
    void produce();             // the reading thread
    void refine();              // the processing thread
    std::unique_ptr<Batch> take(std::deque<std::unique_ptr<Batch>>& queue);
    void put(std::deque<std::unique_ptr<Batch>>& queue, std::unique_ptr<Batch> batch);

    // What each thread changes sits on cache lines of its own: the
    // threads would otherwise slow each other down with every byte.
    SourceStream& source_;
    ReaderState& state_;
    ReadSourceLine reader_;
    bool compatibility_;
    ToggleStack& open_;
    std::int64_t start_position_;
    ReaderState start_state_;

    alignas(64) SourceLine line_;     // the reading thread's
    alignas(64) struct {              // the processing thread's
        bool seen_keyword = false;
        ProcessedLine processed;
    } processing_;

    alignas(64) std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> free_;
    std::deque<std::unique_ptr<Batch>> read_; // read, not yet processed
    std::deque<std::unique_ptr<Batch>> full_; // ready for the first pass
    bool stop_ = false;
    std::thread thread_;
    std::thread processor_;
    bool threaded_ = false;

    alignas(64) std::unique_ptr<Batch> current_; // the first pass's
    std::size_t index_ = 0;
};

} // namespace kiv
