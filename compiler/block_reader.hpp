// The reading stage of the second pass. For each entry in temporary-file
// order it moves the source to the entry's text, restores reader_state,
// reads lines until the block's count is stored, and notes which records
// the block covers (synonyms met on the way, embedded keywords). Text lines
// leave it processed (the open toggles run through them in order), graphics
// and notes lines in their stored form, so only encoding is left. It runs
// on a thread of its own when there is one, ahead of the encoding.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "compiler/compilation.hpp"
#include "compiler/line_batch.hpp"

namespace kiv {

// What one reader of blocks works with: its stream, reader_state and open
// toggles, and its line buffers.
struct BlockSource {
    SourceStream* source = nullptr;
    ReaderState* state = nullptr;
    ToggleStack* open = nullptr;
    SourceLine line;
    ProcessedLine processed;
    std::vector<std::uint8_t> scratch; // one temporary record
};

// Adds the block that starts with record k to `batch`, and sets k to the
// record after the last one it covers. False when record k cannot be read
// (the batch is then marked failed and last).
[[nodiscard]] bool read_next_block(Compilation& c, BlockSource& from, std::size_t& k, LineBatch& batch);

class BlockReader {
public:
    explicit BlockReader(Compilation& c);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next batch (its `last` flag set on the final one).
    [[nodiscard]] std::unique_ptr<LineBatch> next();
    void recycle(std::unique_ptr<LineBatch> batch);

private:
    void fill(LineBatch& batch);
    void produce();

    Compilation& c_;
    // The reading thread's own, apart from what the others touch.
    alignas(64) BlockSource from_;
    std::size_t k_ = 0; // next record to start a block with

    // Batches in use at once: the ones queued here, the one being processed
    // and the ones being encoded and written (at most 8) all fit.
    static constexpr std::size_t batch_count = 12;
    std::size_t created_ = 0;
    alignas(64) std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<LineBatch>> full_;
    std::deque<std::unique_ptr<LineBatch>> free_;
    bool stop_ = false;
    bool threaded_ = false;
    std::thread thread_;
};

} // namespace kiv
