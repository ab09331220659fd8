// The first pass's supply of source lines. A reader thread runs
// read_source_line ahead of the line processing and hands over batches of
// lines, each with its reader_state and the source position after it, so
// reading and processing overlap on large sources. Without a second thread
// the lines are read on demand instead.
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

namespace kiv {

class LinePipe {
public:
    struct Line {
        std::string_view text;
        std::uint16_t state = 0;      // reader_state delivered with the line
        std::int64_t position = 0;    // source position after the line
    };

    LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader);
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
    SourceLine line_;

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
