// The group readers and the order in which the second pass takes their work.
#include "compiler/block_groups.hpp"

#include <algorithm>
#include <system_error>

namespace kiv {

BlockGroups::BlockGroups(Compilation& c, std::size_t group_records)
    : c_(c),
      group_records_(std::max<std::size_t>(group_records, 1)),
      records_(static_cast<std::size_t>(c.keyword_count)) {
    own_.source = &c.source;
    own_.state = &c.reader_state;
    own_.open = &open_;
    own_.scratch.resize(c.temp.record_size());
    open_ = c.open_toggles;
    const auto cores = static_cast<std::size_t>(std::thread::hardware_concurrency());
    if (!c.helper_threads || cores <= 1 || records_ == 0) return;
    group_count_ = static_cast<std::int64_t>((records_ + group_records_ - 1) / group_records_);
    const std::size_t count = std::min({thread_count, cores - 1, static_cast<std::size_t>(group_count_)});
    for (std::size_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        if (!worker->source.open_same(c.source)) return;
        worker->state = c.reader_state;
        worker->from.source = &worker->source;
        worker->from.state = &worker->state;
        worker->from.open = &worker->open;
        worker->from.scratch.resize(c.temp.record_size());
        workers_.push_back(std::move(worker));
    }
    // One slot per worker: a second one let each read further ahead for
    // no gain in time, and a few megabytes more of memory.
    for (std::size_t i = 0; i < count; ++i) {
        slots_.push_back(std::make_unique<Group>());
        slots_.back()->next = static_cast<std::int64_t>(i);
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        try {
            Worker* w = workers_[i].get();
            w->thread = std::thread([this, w, i] { work(*w, i); });
        } catch (const std::system_error&) {
            // Each worker has its share of the groups: without all of
            // them, the second pass reads in one stage instead.
            stop();
            return;
        }
    }
    started_ = true;
}

BlockGroups::~BlockGroups() {
    stop();
}

void BlockGroups::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    for (auto& w : workers_) w->slot_free.notify_all();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
}

void BlockGroups::fill(BlockSource& from, Group& group, std::size_t k, std::size_t end) {
    group.batch.clear();
    // Each line is encoded as it is read, on the thread that read it.
    group.batch.encoder = &c_.encoder;
    group.marks.clear();
    std::size_t line = 0;
    while (k < end) {
        const std::size_t item = group.batch.items.size();
        group.marks.push_back({k, item, line, *from.open});
        if (!read_next_block(c_, from, k, group.batch)) break;
        line += group.batch.items.size() - item - 2; // all but the block's start and end
    }
    group.end = k;
    group.open_after = *from.open;
}

void BlockGroups::work(Worker& worker, std::size_t index) {
    const auto step = static_cast<std::int64_t>(workers_.size());
    for (auto number = static_cast<std::int64_t>(index); number < group_count_; number += step) {
        Group& group = *slots_[static_cast<std::size_t>(number) % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            worker.slot_free.wait(lock, [&] { return stop_ || group.next == number; });
            if (stop_) return;
        }
        const auto first = static_cast<std::size_t>(number) * group_records_;
        worker.open.clear(); // the guess: nothing open where the group starts
        fill(worker.from, group, first, std::min(first + group_records_, records_));
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            group.number = number;
            group.ready = true;
            awaited = awaited_ == number;
        }
        if (awaited) group_ready_.notify_one();
    }
}

bool BlockGroups::next(Part& part) {
    const std::size_t slot_count = slots_.size();
    for (;;) {
        if (group_ >= 0) {
            const auto slot = static_cast<std::size_t>(group_) % slot_count;
            Group& done = *slots_[slot];
            {
                std::lock_guard lock(mutex_);
                done.ready = false;
                done.next = group_ + static_cast<std::int64_t>(slot_count);
            }
            workers_[slot % workers_.size()]->slot_free.notify_one();
        }
        ++group_;
        if (group_ >= group_count_ || k_ >= records_) return false;
        Group& group = *slots_[static_cast<std::size_t>(group_) % slot_count];
        {
            std::unique_lock lock(mutex_);
            awaited_ = group_;
            group_ready_.wait(lock, [&] { return group.ready && group.number == group_; });
            awaited_ = -1;
        }
        const std::size_t end = std::min(static_cast<std::size_t>(group_ + 1) * group_records_, records_);
        if (k_ >= end) continue; // the blocks before covered all its records
        const Mark* start = nullptr;
        if (!group.batch.failed) {
            for (const Mark& mark : group.marks) {
                if (mark.k == k_ && mark.open == open_) {
                    start = &mark;
                    break;
                }
            }
        }
        if (start != nullptr) {
            part = {&group.batch, start->item, start->line};
            open_ = group.open_after;
        } else {
            fill(own_, group, k_, end); // runs open_ on as it reads
            part = {&group.batch, 0, 0};
        }
        k_ = group.end;
        return true;
    }
}

} // namespace kiv
