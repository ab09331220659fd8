// The map worker's thread and queue: one ring of steps, the merge writing
// its tail and the worker its head. Once a step fails the rest are passed
// over, as a merge that stopped there would never have made them.
#include "merge/map_worker.hpp"

#include <system_error>

namespace kiv {

bool MapWorker::start(TextMap& map) {
    stop();
    if (std::thread::hardware_concurrency() < 2) return false;
    map_ = &map;
    posted_ = 0;
    head_seen_ = 0;
    tail_.store(0);
    head_.store(0);
    sound_below_.store(0);
    failed_.store(false);
    stopping_.store(false);
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        return false;
    }
    running_ = true;
    return true;
}

void MapWorker::post(const MapStep& step) {
    // A full queue waits until half of it is free: one wake-up per half.
    // The worker's word is read only when the queue seems full.
    if (posted_ - head_seen_ >= queue_size) head_seen_ = head_.load();
    if (posted_ - head_seen_ >= queue_size) {
        const std::uint64_t room_at = posted_ - queue_size / 2;
        done_.wait([&] { return head_.load() >= room_at; });
        head_seen_ = head_.load();
    }
    queue_[posted_ % queue_size] = step;
    ++posted_;
    // Told once a batch is there, and the worker woken for it: it sleeps
    // between batches instead of chasing the tail, and the full barrier a
    // wake-up needs comes once a batch.
    if (posted_ % batch == 0) {
        tail_.store(posted_, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        work_.ring();
    }
}

void MapWorker::drain() {
    if (!running_) return;
    tail_.store(posted_, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    work_.ring();
    done_.wait([&] { return head_.load() >= posted_; });
    head_seen_ = posted_;
}

bool MapWorker::take(const MapStep& step) {
    TextMap& map = *map_;
    switch (step.op) {
    case MapOp::find: {
        std::int32_t value = 0;
        return map.find(step.text_pointer, value) && value == step.value;
    }
    case MapOp::remove: return map.remove(step.text_pointer, step.value);
    case MapOp::add: return map.add(step.text_pointer, step.value);
    }
    return false;
}

void MapWorker::serve() {
    std::int32_t sound = 0;
    for (std::uint64_t h = 0;;) {
        // A batch takes the merge far longer than the worker: it sleeps at
        // once instead of looking for the next one.
        work_.wait([&] { return tail_.load() > h || stopping_.load(); }, 0);
        const std::uint64_t tail = tail_.load();
        if (tail <= h) return; // stopping, with nothing left
        for (; h < tail; ++h) {
            const MapStep& step = queue_[h % queue_size];
            if (!failed_.load(std::memory_order_relaxed)) {
                if (take(step)) {
                    sound = step.entry;
                } else {
                    failure_ = step;
                    failed_.store(true, std::memory_order_release);
                }
            }
            // Told every batch, and at the end of what was there.
            if ((h + 1) % batch == 0) {
                sound_below_.store(sound, std::memory_order_release);
                head_.store(h + 1, std::memory_order_release);
                std::atomic_thread_fence(std::memory_order_seq_cst);
                done_.ring();
            }
        }
        sound_below_.store(sound, std::memory_order_release);
        head_.store(h, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        done_.ring();
    }
}

void MapWorker::stop() {
    if (!running_) return;
    drain();
    stopping_.store(true);
    work_.ring();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

} // namespace kiv
