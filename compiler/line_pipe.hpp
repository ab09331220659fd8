// The first pass's supply of source lines. A reader thread runs
// read_source_line ahead of the first pass and hands over batches of lines,
// each with its reader_state and the source position after it. It also
// processes the text lines of the entries (the open toggles run through
// them in source order), so the first pass gets each one both as delivered
// and as processed. Without a second thread the lines are read on demand.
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
    LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader, bool compatibility,
             ToggleStack& open);
    ~LinePipe();
    LinePipe(const LinePipe&) = delete;
    LinePipe& operator=(const LinePipe&) = delete;

    // The next line; false at the end of input. The text stays valid until
    // the next call.
    [[nodiscard]] bool next(Line& line);

private:
    struct Batch {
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
    static constexpr std::size_t batch_count = 4;

    void fill(Batch& batch);
    void produce();

    SourceStream& source_;
    ReaderState& state_;
    ReadSourceLine reader_;
    bool compatibility_;
    ToggleStack& open_;
    bool seen_keyword_ = false;
    SourceLine line_;
    ProcessedLine processed_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::deque<std::unique_ptr<Batch>> free_;
    bool stop_ = false;
    std::thread thread_;
    bool threaded_ = false;

    std::unique_ptr<Batch> current_;
    std::size_t index_ = 0;
};

} // namespace kiv
