// The reader thread and the hand-over of line batches.
#include "compiler/line_pipe.hpp"

#include "compiler/line_class.hpp"

#include <system_error>

namespace kiv {

// Lines travel in batches round a ring: produce takes an empty batch from free_ and fills it,
// refine processes its text lines, and next hands the lines out one by one and returns the used
// batch. One mutex and one condition variable guard the three queues; a batch taken from a queue
// belongs to its taker alone. The batch marked last ends both threads and then the input. Without
// threads, next fills and processes a single batch itself.
LinePipe::LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader, bool compatibility,
                   ToggleStack& open, bool threads)
    : source_(source), state_(state), reader_(reader), compatibility_(compatibility), open_(open),
      start_position_(source.source_position()), start_state_(state) {
    for (std::size_t i = 0; i < batch_count; ++i) free_.push_back(std::make_unique<Batch>());
    if (threads && std::thread::hardware_concurrency() > 1) {
        try {
            thread_ = std::thread([this] { produce(); });
            // Set between the two thread starts, so the handler can tell whether the reading
            // thread is already running and has to be undone.
            threaded_ = true;
            processor_ = std::thread([this] { refine(); });
        } catch (const std::system_error&) {
            // Without the processing thread the reading thread cannot be
            // used either: stop it and read on demand.
            if (threaded_) {
                {
                    std::lock_guard lock(mutex_);
                    stop_ = true;
                }
                changed_.notify_all();
                thread_.join();
                stop_ = false;
                full_.clear();
                read_.clear();
                free_.clear();
                for (std::size_t i = 0; i < batch_count; ++i) free_.push_back(std::make_unique<Batch>());
                // The stopped thread may have read ahead, so source and reader state go back to
                // where they stood before it started. The toggle stack needs no such reset, since
                // refine never ran.
                source_.seek_source(start_position_);
                state_ = start_state_;
            }
            threaded_ = false;
        }
    }
}

// take still hands out queued batches after stop_, so the threads may finish some before they end.
// That is bounded, because nothing refills free_ any more.
LinePipe::~LinePipe() {
    if (threaded_) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        processor_.join();
    }
}

void LinePipe::fill(Batch& batch) {
    batch.clear();
    // The size is tested before each line, so a batch may run past the limit by its last line.
    while (batch.bytes.size() < batch_bytes) {
        if (reader_(source_, state_, line_) == 0) {
            batch.last = true;
            return;
        }
        const std::string_view text = line_.view();
        // Offsets rather than pointers, because `bytes` may move as it grows. Lines of 5 and 7
        // bytes get offsets 0 and 5.
        batch.entries.push_back({static_cast<std::uint32_t>(batch.bytes.size()), static_cast<std::uint32_t>(text.size()),
                                 state_.value, source_.source_position()});
        batch.bytes.insert(batch.bytes.end(), text.begin(), text.end());
    }
}

void LinePipe::process(Batch& batch) {
    for (Batch::Entry& entry : batch.entries) {
        const std::string_view text(batch.bytes.data() + entry.offset, entry.length);
        // The first pass processes exactly these lines: text lines in
        // document text once an entry has begun.
        const LineClass cls = classify_line(text, compatibility_);
        if (is_keyword_class(cls)) processing_.seen_keyword = true;
        if (cls != LineClass::text || !processing_.seen_keyword || entry.state != 0) continue;
        // A plain line needs no second copy: its processed form is the first plain->size() bytes
        // of the delivered one.
        if (const auto plain = plain_text_line(text, open_)) {
            entry.processed_offset = entry.offset;
            entry.processed_length = static_cast<std::uint16_t>(plain->size());
            entry.processing = 1;
        } else {
            process_text_line(text, open_, processing_.processed);
            entry.processed_offset = static_cast<std::uint32_t>(batch.bytes.size());
            entry.processed_length = static_cast<std::uint16_t>(processing_.processed.length);
            entry.processing =
                static_cast<std::uint8_t>(1 | (processing_.processed.nesting_error ? 2 : 0) | (processing_.processed.truncated ? 4 : 0));
            // This may reallocate `bytes` and leave `text` dangling, so it has to follow the last
            // use of `text`.
            batch.bytes.insert(batch.bytes.end(), processing_.processed.bytes.begin(), processing_.processed.bytes.begin() + processing_.processed.length);
        }
    }
}

std::unique_ptr<LinePipe::Batch> LinePipe::take(std::deque<std::unique_ptr<Batch>>& queue) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !queue.empty(); });
    // Empty here means stopped, which is the callers' signal to end.
    if (queue.empty()) return nullptr;
    auto batch = std::move(queue.front());
    queue.pop_front();
    return batch;
}

void LinePipe::put(std::deque<std::unique_ptr<Batch>>& queue, std::unique_ptr<Batch> batch) {
    {
        std::lock_guard lock(mutex_);
        queue.push_back(std::move(batch));
    }
    // All waiters share one condition variable but watch different queues; waking just one could
    // pick a thread that has nothing to do.
    changed_.notify_all();
}

void LinePipe::produce() {
    for (;;) {
        auto batch = take(free_);
        if (!batch) return;
        fill(*batch);
        // Read before the hand-over, after which the batch belongs to another thread.
        const bool last = batch->last;
        put(read_, std::move(batch));
        if (last) return;
    }
}

void LinePipe::refine() {
    for (;;) {
        auto batch = take(read_);
        if (!batch) return;
        process(*batch);
        const bool last = batch->last;
        put(full_, std::move(batch));
        if (last) return;
    }
}

bool LinePipe::next(Line& line) {
    // A loop, because the final batch can be empty when the source ends just where the batch
    // before it filled up.
    while (!current_ || index_ >= current_->entries.size()) {
        if (current_ && current_->last) return false;
        if (!threaded_) {
            if (!current_) current_ = std::make_unique<Batch>();
            fill(*current_);
            process(*current_);
        } else {
            std::unique_lock lock(mutex_);
            if (current_) {
                // From here the reading thread may overwrite the batch, which is why a line's text
                // lasts only until the next call.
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
    line.processed_line = (e.processing & 1) != 0;
    line.processed = std::string_view(current_->bytes.data() + e.processed_offset, e.processed_length);
    line.nesting_error = (e.processing & 2) != 0;
    line.truncated = (e.processing & 4) != 0;
    return true;
}

} // namespace kiv
