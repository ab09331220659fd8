// The second pass's blocks of a plain ASCII source, read, processed and
// encoded in groups on several threads side by side. A group is the blocks
// that start among a run of records; each is read as if its first record
// began a block with nothing open. Taking the groups in order, the second
// pass picks up a group from the block where the groups before it left off
// (a record they covered already is passed over), and reads the group again
// on its own thread when no block of it starts there with the same toggles
// open.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "compiler/block_reader.hpp"

namespace kiv {

class BlockGroups {
public:
    // Starts the threads; started() is false when they could not be had.
    BlockGroups(Compilation& c, std::size_t group_records);
    ~BlockGroups();
    BlockGroups(const BlockGroups&) = delete;
    BlockGroups& operator=(const BlockGroups&) = delete;

    [[nodiscard]] bool started() const { return started_; }

    // The blocks of the next group to write: the items of `batch` from
    // `first_item` on, whose stored lines start at `first_line` (the
    // batch's failed flag set when a record could not be read).
    struct Part {
        const LineBatch* batch = nullptr;
        std::size_t first_item = 0;
        std::size_t first_line = 0;
    };
    // False once every record is covered. A part stays valid until the
    // next call.
    [[nodiscard]] bool next(Part& part);
    // Stops the threads (they may be reading ahead) and waits for them.
    void stop();

private:
    struct Mark { // where a block starts in the batch, and what was open there
        std::size_t k;
        std::size_t item;
        std::size_t line;
        ToggleStack open;
    };
    struct alignas(64) Group {
        std::int64_t number = -1; // which group the slot holds
        std::int64_t next = 0;    // the group that may use the slot next
        bool ready = false;
        LineBatch batch;
        std::vector<Mark> marks;
        std::size_t end = 0; // the record after the last block read
        ToggleStack open_after;
    };
    struct Worker {
        SourceStream source;
        ReaderState state;
        ToggleStack open;
        BlockSource from;
        std::thread thread;
        // Signalled when a slot of this worker's comes free (slot i is
        // always worker i % workers' own), so that no wake-up is for all.
        std::condition_variable slot_free;
    };
    // Four readers on groups of some 256 records: fewer hand-overs (each a
    // sleep and a wake-up) cost less CPU time than six on smaller groups,
    // in about the same memory.
    static constexpr std::size_t thread_count = 4;

    void fill(BlockSource& from, Group& group, std::size_t k, std::size_t end);
    void work(Worker& worker, std::size_t index);

    Compilation& c_;
    std::size_t group_records_;
    std::size_t records_;
    std::int64_t group_count_ = 0;
    std::vector<std::unique_ptr<Group>> slots_;
    std::vector<std::unique_ptr<Worker>> workers_;
    bool started_ = false;

    alignas(64) std::mutex mutex_;
    std::condition_variable group_ready_; // for the second pass
    std::int64_t awaited_ = -1;           // the group it waits for
    bool stop_ = false;

    // The second pass's side: the next block's record and the toggles open
    // before it, and its own reader for groups read again.
    alignas(64) std::int64_t group_ = -1;
    std::size_t k_ = 0;
    ToggleStack open_;
    BlockSource own_;
};

} // namespace kiv
