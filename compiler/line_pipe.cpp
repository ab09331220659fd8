// The reader thread and the hand-over of line batches.
#include "compiler/line_pipe.hpp"

#include <system_error>

namespace kiv {

LinePipe::LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader)
    : source_(source), state_(state), reader_(reader) {
    for (std::size_t i = 0; i < batch_count; ++i) free_.push_back(std::make_unique<Batch>());
    if (std::thread::hardware_concurrency() > 1) {
        try {
            thread_ = std::thread([this] { produce(); });
            threaded_ = true;
        } catch (const std::system_error&) {
            threaded_ = false; // read on demand instead
        }
    }
}

LinePipe::~LinePipe() {
    if (threaded_) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void LinePipe::fill(Batch& batch) {
    batch.clear();
    while (batch.bytes.size() < batch_bytes) {
        if (reader_(source_, state_, line_) == 0) {
            batch.last = true;
            return;
        }
        const std::string_view text = line_.view();
        batch.entries.push_back({static_cast<std::uint32_t>(batch.bytes.size()), static_cast<std::uint32_t>(text.size()),
                                 state_.value, source_.source_position()});
        batch.bytes.insert(batch.bytes.end(), text.begin(), text.end());
    }
}

void LinePipe::produce() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            if (stop_) return;
            batch = std::move(free_.front());
            free_.pop_front();
        }
        fill(*batch);
        const bool last = batch->last;
        {
            std::lock_guard lock(mutex_);
            full_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (last) return;
    }
}

bool LinePipe::next(Line& line) {
    while (!current_ || index_ >= current_->entries.size()) {
        if (current_ && current_->last) return false;
        if (!threaded_) {
            if (!current_) current_ = std::make_unique<Batch>();
            fill(*current_);
        } else {
            std::unique_lock lock(mutex_);
            if (current_) {
                free_.push_back(std::move(current_));
                changed_.notify_all();
            }
            changed_.wait(lock, [this] { return !full_.empty(); });
            current_ = std::move(full_.front());
            full_.pop_front();
        }
        index_ = 0;
    }
    const Batch::Entry& e = current_->entries[index_++];
    line.text = std::string_view(current_->bytes.data() + e.offset, e.length);
    line.state = e.state;
    line.position = e.position;
    return true;
}

} // namespace kiv
