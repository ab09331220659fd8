// The text map steps of the merge (add a block's mark, look a block up,
// take its mark out, put its output pointer in), done in order on a
// thread for each map while the merge goes on reading and writing. The
// merge knows what each look-up must find (the count told it which entry
// first leads to each block, and it keeps the pointers it wrote), so it
// does not wait for the answers: the worker checks them, and the merge
// asks for the first step that failed where it reports anything, so that
// it reports what, and where, a merge doing the steps itself would have.
#pragma once

#include "merge/doorbell.hpp"
#include "merge/text_map.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace kiv {

enum class MapOp : std::uint8_t { find, remove, add };

struct MapStep {
    MapOp op = MapOp::find;
    std::uint8_t map = 0; // 0 or 1
    std::uint32_t text_pointer = 0;
    std::int32_t value = 0; // find: the value it must find
    // The output entry the step belongs to: an entry's steps go to one map,
    // so of two maps' failures the one at the lower entry came first.
    std::int32_t entry = 0;
};
// Four to a cache line: the merge writes lines the worker has just read.
static_assert(sizeof(MapStep) == 16);

class MapWorker {
public:
    MapWorker() = default;
    ~MapWorker() { stop(); }
    MapWorker(const MapWorker&) = delete;
    MapWorker& operator=(const MapWorker&) = delete;

    // False when no thread can be had; the map is kept by the caller
    // until stop.
    [[nodiscard]] bool start(TextMap& map);
    [[nodiscard]] bool running() const { return running_; }

    // Queues a step, waiting while the queue is full.
    void post(const MapStep& step);
    // Steps posted so far.
    [[nodiscard]] std::uint64_t posted() const { return posted_; }
    // Waits until every posted step is done (or skipped after a failure).
    void drain();
    // Whether a step has failed, and (once drained) the first that did;
    // the steps after it are not done.
    [[nodiscard]] bool failed() const { return failed_.load(std::memory_order_acquire); }
    [[nodiscard]] const MapStep& failure() const { return failure_; }
    // The entry below which every step posted here is done and sound:
    // `limit` when none is waiting.
    [[nodiscard]] std::int32_t sound_below(std::int32_t limit) const {
        if (!failed() && head_.load(std::memory_order_acquire) >= posted_) return limit;
        return sound_below_.load(std::memory_order_acquire);
    }

    // Drains the queue and ends the thread.
    void stop();

private:
    static constexpr std::uint64_t queue_size = 8192;
    static constexpr std::uint64_t batch = 1024; // steps between wake-ups

    void serve();
    [[nodiscard]] bool take(const MapStep& step);

    TextMap* map_ = nullptr;
    std::array<MapStep, queue_size> queue_{};
    std::uint64_t posted_ = 0;    // the merge's own count of what it posted
    std::uint64_t head_seen_ = 0; // the merge's last reading of head_
    // Written by one side each, on lines of their own.
    alignas(64) std::atomic<std::uint64_t> tail_{0};       // steps posted
    alignas(64) std::atomic<std::uint64_t> head_{0};       // steps done
    alignas(64) std::atomic<std::int32_t> sound_below_{0}; // see sound_below()
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    MapStep failure_;
    Doorbell work_; // the worker waits here for steps
    Doorbell done_; // the merge waits here for room or for the drain
    std::thread thread_;
    bool running_ = false;
};

} // namespace kiv
