// The reading and line work of one input, done ahead on a thread of its
// own while the merge's own thread keeps to the text maps, the output and
// the messages. A feed walks the input's entries in order through a reader
// of its own: in the analysis it reads every block and counts its
// characters; in the merge loop it reads and re-encodes every block into a
// small ring that the merge takes them from. It never decides anything the
// merge reports: the merge asks it for entry j's block, gets it (or the
// error reading it gave) and reports exactly where it would have without it.
// When no thread or reader can be had the feed says so, and the merge does
// the work itself.
#pragma once

#include "format/format_error.hpp"
#include "format/help_reader.hpp"
#include "format/nibble_code.hpp"
#include "merge/input_block.hpp"
#include "merge/line_counter.hpp"
#include "merge/line_recoder.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kiv {

// A block re-encoded with the new tables, ready for the output.
struct FedBlock {
    FormatError error = FormatError::none;  // reading the block failed
    bool skipped = false;                   // an earlier entry led to the block: not read
    std::vector<std::uint8_t> text;         // the new stored lines, one after another
    std::vector<std::uint8_t> lengths;      // the new stored length of each line
};

// Re-encodes a read block: special lines as they are, text lines decoded
// with the input's tables and encoded with the new ones (through the
// recoder where it can).
void recode_block(const InputBlock& block, const LineDecoder& decoder, const LineRecoder& recoder,
                  const CodeMap& codes, FedBlock& out);

// Counts the characters of a read block's text lines, `weight` times.
void count_block(const InputBlock& block, LineCounter& counter, std::uint32_t weight);

// Where one side of a feed sleeps until the other has moved on. The side
// that moves on rings only every few entries, and only when someone sleeps.
class Doorbell {
public:
    template <class Ready>
    void wait(Ready ready) {
        for (int spin = 0; spin < 256; ++spin)
            if (ready()) return;
        std::unique_lock lock(mutex_);
        sleeping_.store(true);
        while (!ready()) woken_.wait(lock);
        sleeping_.store(false);
    }
    void ring() {
        if (!sleeping_.load()) return;
        std::lock_guard lock(mutex_);
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::atomic<bool> sleeping_{false};
};

class InputFeed {
public:
    InputFeed() = default;
    ~InputFeed() { stop(); }
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    // Starts counting (codes null) or re-encoding (codes given, kept by
    // the caller until stop). False when the feed cannot run. A count may
    // be shared: feed `part` of `parts` takes every parts-th run of
    // count_chunk entries, starting with run `part`.
    [[nodiscard]] bool start(const std::filesystem::path& path, const CodeMap* codes, int part = 0,
                             int parts = 1);
    static constexpr std::int32_t count_chunk = 256;
    // The part of `parts` whose feed counts entry j.
    [[nodiscard]] static int part_of(std::int32_t j, int parts) { return j / count_chunk % parts; }

    // Counting: waits until entry j's block is read; the error it gave.
    // Null when the feed ended before it (the caller reads it itself).
    [[nodiscard]] const FormatError* block_error(std::int32_t j);
    // Re-encoding: waits for entry j's block; null when the feed ended
    // before it. Valid until release(j). Only the first entry leading to a
    // block has it; the merge writes a block once, at that entry.
    [[nodiscard]] const FedBlock* block(std::int32_t j);
    // The merge is done with entries up to j.
    void release(std::int32_t j);

    // Waits for the walk to end; the counts of every block it read.
    [[nodiscard]] const CharCounts& counts();
    // Ends the walk (at once, when it is not done) and the thread.
    void stop();

private:
    static constexpr std::uint32_t done_bit = 0x80000000u;
    static constexpr std::int32_t ring_size = 64;  // blocks re-encoded ahead at most
    static constexpr std::uint32_t batch = 16;     // progress told every so many entries

    void walk();
    [[nodiscard]] bool wait_for(std::int32_t j);

    HelpReader reader_;
    int part_ = 0;
    int parts_ = 1;
    std::unique_ptr<LineDecoder> decoder_;
    const CodeMap* codes_ = nullptr;  // re-encoding only
    std::unique_ptr<LineRecoder> recoder_;
    std::unique_ptr<LineCounter> counter_;    // counting only
    std::unordered_set<std::uint32_t> seen_;  // text pointers re-encoded so far
    std::thread thread_;
    bool running_ = false;
    std::atomic<std::uint32_t> progress_{0};  // entries finished, plus done_bit at the end
    std::atomic<std::int32_t> released_{0};   // entries the merge is done with
    std::atomic<bool> cancel_{false};
    Doorbell progressed_;  // the merge waits here for the feed
    Doorbell released_bell_;  // the feed waits here for room in the ring
    InputBlock block_;
    CharCounts counts_{};
    FormatError first_error_ = FormatError::none;  // counting: the walk stops at it
    std::atomic<std::int32_t> error_at_{-1};       // set before the progress that covers it
    std::array<FedBlock, ring_size> ring_;
};

} // namespace kiv
