// The reading and line work of one input, done ahead on a thread of its
// own while the merge's own thread keeps to the text maps, the output and
// the messages. Counting, a feed reads the input's entries, then each
// block they lead to once, in file order, and counts it once for every
// keyword that leads to it; it keeps the entries and where each block's
// lines start. Re-encoding, it walks the entries in order and re-encodes
// each block at the first entry that leads to it, reading exactly that
// block, into a small ring that the merge takes them from. It never
// decides anything the merge reports: the merge asks it for the first
// entry whose block would not read, or for entry j's block, and reports
// exactly where it would have without it. When no thread or reader can be
// had the feed says so, and the merge does the work itself.
#pragma once

#include "format/format_error.hpp"
#include "format/help_reader.hpp"
#include "format/nibble_code.hpp"
#include "merge/doorbell.hpp"
#include "merge/input_block.hpp"
#include "merge/line_counter.hpp"
#include "merge/line_recoder.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kiv {

// Bytes appended in place: a line is re-encoded straight into the room
// at the end (no copy through a buffer just written, which would wait on
// its stores), and the room is not cleared first.
class TextBuffer {
public:
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // At least `n` writable bytes past the end.
    [[nodiscard]] std::uint8_t* room(std::size_t n);
    void grow(std::size_t n) { size_ += n; }
    void append(std::span<const std::uint8_t> bytes);

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A block re-encoded with the new tables, ready for the output.
struct FedBlock {
    FormatError error = FormatError::none; // reading the block failed
    bool skipped = false;                  // an earlier entry led to the block: not read
    TextBuffer text;                       // the new stored lines, one after another
    std::vector<std::uint8_t> lengths;     // the new stored length of each line
};

// Re-encodes a read block: special lines as they are, text lines decoded
// with the input's tables and encoded with the new ones (through the
// recoder where it can).
void recode_block(const InputBlock& block, const LineDecoder& decoder, const LineRecoder& recoder, const CodeMap& codes,
                  FedBlock& out);

// Counts the characters of a read block's text lines, `weight` times.
void count_block(const InputBlock& block, LineCounter& counter, std::uint32_t weight);

class InputFeed {
public:
    InputFeed() = default;
    ~InputFeed() { stop(); }
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    // Starts counting (codes null) or re-encoding (codes given, kept by
    // the caller until stop). False when the feed cannot run.
    [[nodiscard]] bool start(const std::filesystem::path& path, const CodeMap* codes);
    [[nodiscard]] bool counting() const { return running_ && codes_ == nullptr; }

    // Counting: waits for the walk to end; false when the feed did not
    // count. `at` is the first entry whose block would not read (its
    // error in `error`), or -1.
    [[nodiscard]] bool block_errors(std::int32_t& at, FormatError& error);
    // Counting: entry j as the walk read it, once it has read them all
    // (the entries come first); null past the entries it read.
    [[nodiscard]] const KeywordEntry* counted_entry(std::int32_t j);
    // After counting: entry j as the walk read it, or null past the
    // entries it read. Valid until the next count.
    [[nodiscard]] const KeywordEntry* entry(std::int32_t j) const {
        return !counting() && std::size_t(j) < entries_.size() ? &entries_[std::size_t(j)] : nullptr;
    }

    // After counting: the first entry whose text pointer entry j has (j
    // itself when it leads to its block), or -1 when the count did not
    // read entry j.
    [[nodiscard]] std::int32_t leader(std::int32_t j) const {
        return std::size_t(j) < leader_.size() ? leader_[std::size_t(j)] : -1;
    }

    // Re-encoding: waits for entry j's block; null when the feed ended
    // before it. Valid until release(j). Only the first entry leading to a
    // block has it; the merge writes a block once, at that entry.
    [[nodiscard]] const FedBlock* block(std::int32_t j);
    // The merge is done with entries up to j.
    void release(std::int32_t j);

    // Waits for a count to end; the counts of every block it read.
    [[nodiscard]] const CharCounts& counts();
    // Ends the walk (at once, when it is not done) and the thread.
    void stop();

private:
    static constexpr std::uint32_t done_bit = 0x80000000u;
    static constexpr std::int32_t ring_size = 512; // blocks re-encoded ahead at most
    static constexpr std::uint32_t batch = 64;     // progress told every so many entries

    void count_walk();
    void recode_walk();
    [[nodiscard]] bool next_entry(std::int32_t j, KeywordEntry& entry);
    [[nodiscard]] bool wait_for(std::int32_t j);

    HelpReader reader_;
    std::unique_ptr<LineDecoder> decoder_;
    const CodeMap* codes_ = nullptr; // re-encoding only
    std::unique_ptr<LineRecoder> recoder_;
    std::unique_ptr<LineCounter> counter_;   // counting only
    std::unordered_set<std::uint32_t> seen_; // text pointers re-encoded so far
    std::thread thread_;
    bool running_ = false;
    // Each on a cache line of its own: one side writes progress_ for every
    // entry and the other released_, and sharing a line made each write
    // wait for the other core.
    alignas(64) std::atomic<std::uint32_t> progress_{0}; // entries finished, plus done_bit at the end
    alignas(64) std::atomic<std::int32_t> released_{0};  // entries the merge is done with
    alignas(64) std::atomic<std::int32_t> wake_at_{0};   // the release a sleeping feed waits for
    std::atomic<bool> cancel_{false};
    // progress_ as the merge read it last: the merge's own, on a line of its own.
    alignas(64) std::uint32_t seen_progress_ = 0;
    Doorbell progressed_;    // the merge waits here for the feed
    Doorbell released_bell_; // the feed waits here for room in the ring
    InputBlock block_;
    CharCounts counts_{};
    std::vector<KeywordEntry> entries_;   // as the count read them
    std::vector<std::uint32_t> lines_at_; // of each entry's block; 0 unknown
    std::vector<std::int32_t> leader_;    // the first entry with each entry's text pointer
    std::int32_t block_error_at_ = -1;    // counting: the first entry whose block failed
    FormatError block_error_ = FormatError::none;
    std::array<FedBlock, ring_size> ring_;
};

} // namespace kiv
