// Inside KIVMERGE: the state of one run (inputs, text maps, output,
// counts and tables) and its steps. The driver (merge_driver.cpp) takes the
// names and cleans up, merge_analysis.cpp counts and classifies,
// merge_writer.cpp writes the output. The feeds (input_feed.hpp) read,
// count and re-encode the inputs' blocks ahead on threads of their own,
// the write phase's text map steps go to a worker for each map
// (map_worker.hpp) and the output's text is written behind; everything the
// run reports stays on the run's own thread, in the order the steps give.
#pragma once

#include "format/format_error.hpp"
#include "format/nibble_code.hpp"
#include "merge/input_feed.hpp"
#include "merge/map_worker.hpp"
#include "merge/merge_input.hpp"
#include "merge/output_stream.hpp"
#include "merge/text_map.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kiv {

// Output offsets are stored as positive 32-bit values in the text maps.
inline constexpr std::uint64_t max_output_offset = std::numeric_limits<std::int32_t>::max();

// One run of the merge. Each step returns false after printing its message;
// whatever a failed run made (output, index files) goes with the object.
class MergeRun {
public:
    MergeRun(std::istream& in, std::FILE* out, std::FILE* err, bool read_ahead)
        : in_(in), out_(out), err_(err), read_ahead_(read_ahead) {}
    ~MergeRun() { clean_up(); }
    MergeRun(const MergeRun&) = delete;
    MergeRun& operator=(const MergeRun&) = delete;

    [[nodiscard]] int run(std::span<const std::string> args);

private:
    [[nodiscard]] std::string argument(std::span<const std::string> args, std::size_t i, const char* prompt);
    [[nodiscard]] bool open_input(int n, const std::string& given);
    [[nodiscard]] bool open_output(const std::string& given);
    [[nodiscard]] bool read_max_length();
    [[nodiscard]] bool analyse(int n);
    // The second text map is made and filled on a thread of its own while
    // the first pass goes through input 1 (each map is a file and a slot of
    // its own): made where the first pass has opened its map, with the same
    // files open as when the second pass would make it, and its outcome
    // told where the second pass would tell it.
    void start_second_map();
    void fill_second_map();
    void join_second_map();
    void classify();
    [[nodiscard]] bool write_output();
    [[nodiscard]] bool write_block(int n, OutputStream& text, std::uint32_t& out_pointer);
    // The merge loop with the text map steps on the map worker (when the
    // count knows which entry leads to each block): the same file and
    // messages as the loop above, which does them itself.
    [[nodiscard]] bool write_entries_ahead(OutputStream& entries, OutputStream& keywords, OutputStream& text);
    [[nodiscard]] bool write_block_ahead(int n, long k, OutputStream& text, std::uint32_t& out_pointer);
    // Shows the counters up to `number` that are not shown yet.
    void show_counters(long number);
    // Reports the worker's first failed step, after its entry's counter.
    bool map_failure();
    // Before the merge reports a failure of its own at output entry k:
    // true when a step posted before it failed (and that was reported),
    // else the counters up to k's are shown.
    [[nodiscard]] bool map_failed_first(long k);
    [[nodiscard]] bool finish();

    // Messages: a line of its own, the "\r%ld" counter, the damaged-input
    // message, the system error report on the error stream.
    void line(const std::string& text);
    void progress(long number);
    // The counters first to last, as progress prints each; none when first > last.
    void progress_through(long first, long last);
    bool damaged(int n, FormatError error);
    [[nodiscard]] std::string damage(int n, FormatError error) const;
    bool system_error(int error);
    bool too_large();
    void clean_up();

    std::istream& in_;
    std::FILE* out_;
    std::FILE* err_;
    bool read_ahead_; // the feeds may run
    std::array<MergeInput, 2> inputs_;
    std::array<TextMap, 2> maps_;
    enum class SecondMap : std::uint8_t { later, create_failed, open_failed, made, filling };
    SecondMap second_map_ = SecondMap::later;
    std::thread second_filler_;
    std::atomic<bool> second_cancel_{false};
    std::int32_t second_added_ = 0;      // entries of input 2 the thread added
    std::int32_t second_failed_at_ = -1; // the entry whose add failed there

    // The write phase's text map steps, on a worker for each map.
    std::array<MapWorker, 2> map_workers_; // after the maps: they stop before the maps go
    [[nodiscard]] bool maps_ahead() const { return map_workers_[0].running() && map_workers_[1].running(); }
    void post_step(int n, MapOp op, std::uint32_t text_pointer, std::int32_t value, std::int32_t entry);
    void drain_maps();
    void stop_maps();
    // After drain_maps: the first step of both maps that failed, or null.
    [[nodiscard]] const MapStep* first_map_failure() const;
    std::array<std::vector<std::uint32_t>, 2> out_pointers_; // of the blocks written, at their leading entries
    long counters_shown_ = 0;
    std::string output_name_;
    std::filesystem::path output_path_;
    int output_fd_ = -1;
    bool output_made_ = false;
    std::uint64_t output_size_ = 0; // the merged file's length, once written
    CharCounts counts_{};
    NibbleTables tables_;
    CodeMap codes_{};
    std::uint64_t reserved_ = title_block_size; // R: 42 + sum of L, then + 13 N
    std::uint8_t max_length_byte_ = 0;
    bool counter_shown_ = false; // a progress counter ends the current line
    FedBlock own_block_;         // a block re-encoded here when no feed serves it
    // For the blocks done here: made when first needed.
    [[nodiscard]] const LineDecoder& decoder(int n);
    std::array<std::unique_ptr<LineDecoder>, 2> decoders_;
    [[nodiscard]] const LineRecoder& recoder(int n); // after classify
    std::array<std::unique_ptr<LineRecoder>, 2> recoders_;
    [[nodiscard]] LineCounter& counter(int n);
    std::array<std::unique_ptr<LineCounter>, 2> counters_;
    // Last, so that they stop before anything they use goes: one an input,
    // counting its blocks, then re-encoding them.
    std::array<InputFeed, 2> feeds_;
    [[nodiscard]] InputFeed& feed(int n) { return feeds_[std::size_t(n)]; }
};

} // namespace kiv
