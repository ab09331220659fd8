// Reading and processing lines, the segment readers and the hand-over of
// line batches.
#include "compiler/line_pipe.hpp"

#include "compiler/ascii_text_count.hpp"

#include <algorithm>
#include <system_error>

namespace kiv {

namespace {

// Sums the four tables that process() spreads its counting over.
void fold(const std::array<CharCounts, 4>& parts, CharCounts& into) {
    for (const CharCounts& part : parts)
        for (std::size_t c = 0; c < into.size(); ++c) into[c] += part[c];
}

} // namespace

// Moves the counts out and clears keyword_found, so that the next segment reports just its own.
// Read keyword_found before calling this. seen_keyword stays, as it says how the coming lines are
// to be treated.
void LinePipe::Reading::take_counts(CharCounts& into) {
    fold(counts, into);
    counts = {};
    keyword_found = false;
}

// Picks one of three ways to read: segments on several threads for plain ASCII, one producer
// thread filling batches, or filling on the caller's thread inside next(). The start position,
// state and open toggles are copied before any reading, because the segment workers begin from
// them.
LinePipe::LinePipe(SourceStream& source, ReaderState& state, ReadSourceLine reader, bool compatibility,
                   ToggleStack& open, bool threads, std::int64_t segment_bytes)
    : source_(source),
      state_(state),
      reader_(reader),
      compatibility_(compatibility),
      open_(open),
      start_position_(source.source_position()),
      start_state_(state),
      start_open_(open),
      ascii_(reader == &read_ascii_line) {
    single_.source = &source_;
    single_.state = &state_;
    single_.open = &open_;
    // hardware_concurrency() may return 0 when the count is unknown; that also means no threads.
    if (!threads || std::thread::hardware_concurrency() <= 1) return;
    if (reader_ == &read_ascii_line && start_segments(segment_bytes)) return;
    for (std::size_t i = 0; i < batch_count; ++i) free_.push_back(std::make_unique<Batch>());
    try {
        thread_ = std::thread([this] { produce(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        // next() then fills a batch of its own and leaves free_ alone.
        threaded_ = false;
    }
}

LinePipe::~LinePipe() {
    if (segmented_) stop_segments();
    if (threaded_) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        // The producer leaves once free_ is empty, so it may still fill the batches waiting there
        // before this join returns.
        thread_.join();
    }
}

// Returns bit flags: 1 for processed, 2 for a nesting error, 4 for truncation. A line with both
// faults gives 7, and exactly 1 means there is nothing to report.
std::uint8_t LinePipe::process(Reading& r) {
    auto& counts = r.counts;
    auto count = [&counts](const std::uint8_t* p, std::size_t size) {
        std::size_t i = 0;
        // Neighbouring bytes go to different tables, so a run of equal characters does not wait on
        // one counter.
        for (; i + 4 <= size; i += 4) {
            ++counts[0][p[i]];
            ++counts[1][p[i + 1]];
            ++counts[2][p[i + 2]];
            ++counts[3][p[i + 3]];
        }
        for (; i < size; ++i) ++counts[0][p[i]];
    };
    if (const auto plain = plain_text_line(r.line, *r.open)) {
        count(reinterpret_cast<const std::uint8_t*>(plain->data()), plain->size());
        return 1;
    }
    ProcessedLine& processed = r.processed;
    process_text_line(r.line, *r.open, processed);
    count(processed.bytes.data(), processed.length);
    return static_cast<std::uint8_t>(1 | (processed.nesting_error ? 2 : 0) | (processed.truncated ? 4 : 0));
}

// Returns true when it stops at its limit and false when the source has no more lines. With end >=
// 0 the limit is a source position, otherwise the size of the batch. It is tested before a line is
// read, so a line that starts before the limit is taken whole.
bool LinePipe::read_lines(Reading& r, Batch& batch, std::int64_t end) {
    // Counted before anything else reads from the source (and at the end).
    InPlaceCounts in_place(r.counts);
    for (;;) {
        if (end >= 0 ? r.source->source_position() >= end
                     : batch.bytes.size() >= batch_bytes || batch.entries.size() >= batch_lines)
            return true;
        // Most text lines of a plain ASCII source are counted where they
        // lie in the source buffer.
        if (ascii_ && r.seen_keyword && count_ascii_text_line(*r.source, *r.open, in_place)) {
            batch.add_counted(r.source->source_position(), r.state->value);
            continue;
        }
        in_place.flush();
        if (reader_(*r.source, *r.state, r.line) == 0) return false;
        const std::string_view text = r.line.view();
        // The first pass processes exactly these lines: text lines in
        // document text once an entry has begun.
        const LineClass cls = classify_line(text, compatibility_);
        // seen_keyword decides whether text is processed and may be a guess; keyword_found records
        // that a keyword line was really met.
        if (is_keyword_class(cls)) r.seen_keyword = r.keyword_found = true;
        std::uint8_t processing = 0;
        if (cls == LineClass::text && r.seen_keyword && r.state->value == 0) processing = process(r);
        if (processing == 1) {
            batch.add_counted(r.source->source_position(), r.state->value);
            continue;
        }
        // Text is kept for lines other than text and comments, and for text lines with a message
        // bit set. The rest get an entry of length 0 that still carries position, state and class.
        const bool keep = (cls != LineClass::text && cls != LineClass::comment) || processing > 1;
        batch.entries.push_back({r.source->source_position(), static_cast<std::uint32_t>(batch.bytes.size()),
                                 static_cast<std::uint16_t>(keep ? text.size() : 0), r.state->value, cls, processing});
        if (keep) batch.bytes.insert(batch.bytes.end(), text.begin(), text.end());
    }
}

void LinePipe::fill(Batch& batch) {
    batch.clear();
    if (!read_lines(single_, batch, -1)) batch.last = true;
}

// Complete only after next() has returned false: segments are added as the caller reaches them,
// and the producer thread goes on counting until its last batch.
CharCounts LinePipe::counts() const {
    if (segmented_) return segment_counts_;
    CharCounts total{};
    fold(single_.counts, total);
    return total;
}

bool LinePipe::start_segments(std::int64_t segment_bytes) {
    segment_bytes_ = std::max<std::int64_t>(segment_bytes, 1);
    const std::int64_t length = source_.length() - start_position_;
    // Rounds up: 250 bytes in segments of 100 give (250 + 99) / 100 = 3. An empty rest still gives
    // one segment.
    segment_count_ = std::max<std::int64_t>(1, (length + segment_bytes_ - 1) / segment_bytes_);
    const auto cores = static_cast<std::int64_t>(std::thread::hardware_concurrency());
    // One core is left for the caller; the constructor has already ruled out fewer than two.
    const auto count =
        static_cast<std::size_t>(std::min({static_cast<std::int64_t>(segment_threads), cores - 1, segment_count_}));
    for (std::size_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        // Every worker needs its own stream, since they seek independently. No thread runs yet, so
        // giving up here needs no joining.
        if (!worker->source.open_same(source_)) {
            workers_.clear();
            return false;
        }
        worker->reading.source = &worker->source;
        worker->reading.state = &worker->state;
        worker->reading.open = &worker->open;
        workers_.push_back(std::move(worker));
    }
    // Two slots per worker. Segment numbers map to slots and workers by remainder, so a slot stays
    // with one worker: with 3 workers and 6 slots, worker 1 reads segments 1, 4, 7, 10 into slots
    // 1, 4, 1, 4.
    for (std::size_t i = 0; i < 2 * count; ++i) {
        slots_.push_back(std::make_unique<Segment>());
        slots_.back()->next = static_cast<std::int64_t>(i);
    }
    segmented_ = true;
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        try {
            Worker* w = workers_[i].get();
            w->thread = std::thread([this, w, i] { read_segments(*w, i); });
        } catch (const std::system_error&) {
            // Each worker has its share of the segments: without all of
            // them, read on one thread instead.
            stop_segments();
            segmented_ = false;
            workers_.clear();
            slots_.clear();
            // The producer thread uses the same flag; left set, it would make that thread quit
            // once free_ ran empty, with the last batch undelivered.
            stop_ = false;
            return false;
        }
    }
    return true;
}

void LinePipe::stop_segments() {
    {
        // Set under the mutex so that a worker about to sleep cannot miss it. A worker in the
        // middle of a segment finishes it first.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    for (auto& w : workers_) w->slot_free.notify_all();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
}

// Needs position > 0. In "ab", CR, LF, "cd", positions 2, 3 and 4 all give 4. Neighbouring
// segments ask for their common border with the same position, so no line is lost or read twice.
std::int64_t LinePipe::line_start_from(SourceStream& stream, std::int64_t position) const {
    // Every CR and LF ends a line (a CR LF pair ends one), so the first line
    // starting at or after `position` follows the first of them from the
    // byte before it.
    if (position >= stream.length()) return stream.length();
    stream.seek_source(position - 1);
    for (;;) {
        const int c = stream.source_getc();
        if (c < 0 || c == '\n') return stream.source_position();
        if (c == '\r') {
            const int after = stream.source_getc();
            // After a lone CR the byte belongs to the next line and must not count as consumed.
            if (after >= 0 && after != '\n') stream.source_ungetc(after);
            return stream.source_position();
        }
    }
}

void LinePipe::read_segment(Worker& worker, Segment& segment, std::int64_t number) {
    Reading& r = worker.reading;
    segment.batch.clear();
    segment.start =
        number == 0 ? start_position_ : line_start_from(worker.source, start_position_ + number * segment_bytes_);
    segment.end = number + 1 >= segment_count_
                      ? worker.source.length()
                      : line_start_from(worker.source, start_position_ + (number + 1) * segment_bytes_);
    // Finding the borders has moved the stream.
    worker.source.seek_source(segment.start);
    worker.state = start_state_;
    // The guess for every segment but the first: nothing open, and an
    // entry begun.
    if (number == 0) {
        worker.open = start_open_;
        r.seen_keyword = false;
    } else {
        worker.open.clear();
        r.seen_keyword = true;
    }
    // True when the source ended before the segment's border; next_segment() then stops after this
    // segment.
    segment.ended = !read_lines(r, segment.batch, segment.end);
    segment.open_after = worker.open;
    segment.keyword_seen = r.keyword_found;
    segment.counts = {};
    r.take_counts(segment.counts);
}

void LinePipe::read_segments(Worker& worker, std::size_t index) {
    const auto step = static_cast<std::int64_t>(workers_.size());
    for (auto number = static_cast<std::int64_t>(index); number < segment_count_; number += step) {
        Segment& segment = *slots_[static_cast<std::size_t>(number) % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            // The slot is the worker's from here until ready is set, which lets read_segment run
            // without the lock.
            worker.slot_free.wait(lock, [&] { return stop_ || segment.next == number; });
            if (stop_) return;
        }
        read_segment(worker, segment, number);
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            segment.number = number;
            segment.ready = true;
            // A caller not yet waiting will find ready set under the same mutex, so skipping the
            // notification loses nothing.
            awaited = awaited_ == number;
        }
        if (awaited) segment_ready_.notify_one();
    }
}

// Gives back the segment just used, waits for the following one in source order and checks the
// guess it was read with.
bool LinePipe::next_segment() {
    const std::size_t slot_count = slots_.size();
    if (segment_ >= 0) {
        const auto slot = static_cast<std::size_t>(segment_) % slot_count;
        Segment& done = *slots_[slot];
        // Copied first, because the worker may overwrite the segment once next is advanced.
        const bool ended = done.ended;
        {
            std::lock_guard lock(mutex_);
            done.ready = false;
            done.next = segment_ + static_cast<std::int64_t>(slot_count);
        }
        workers_[slot % workers_.size()]->slot_free.notify_one();
        if (ended) return false;
    }
    ++segment_;
    if (segment_ >= segment_count_) return false;
    Segment& segment = *slots_[static_cast<std::size_t>(segment_) % slot_count];
    {
        std::unique_lock lock(mutex_);
        awaited_ = segment_;
        segment_ready_.wait(lock, [&] { return segment.ready && segment.number == segment_; });
        awaited_ = -1;
    }
    // A toggle left open at the end of segment 2 forces segment 3 to be read again, and segment 4
    // too if it is still open there. Segment 0 started from the real values.
    if (segment_ > 0 && (open_before_.size() != 0 || !keyword_before_)) {
        // The guess was wrong: this thread reads the segment again from
        // what the segments before it left.
        single_.source->seek_source(segment.start);
        *single_.state = start_state_;
        redo_open_ = open_before_;
        single_.open = &redo_open_;
        single_.seen_keyword = keyword_before_;
        segment.batch.clear();
        segment.ended = !read_lines(single_, segment.batch, segment.end);
        segment.open_after = redo_open_;
        segment.keyword_seen = single_.keyword_found;
        // Drops the counts made under the wrong guess before they reach the total.
        segment.counts = {};
        single_.take_counts(segment.counts);
    }
    open_before_ = segment.open_after;
    keyword_before_ = keyword_before_ || segment.keyword_seen;
    for (std::size_t c = 0; c < segment_counts_.size(); ++c) segment_counts_[c] += segment.counts[c];
    segment_batch_ = &segment.batch;
    index_ = 0;
    return true;
}

// Returns null only when stopping with the queue empty; batches still queued are handed out even
// after stop_ is set.
std::unique_ptr<LinePipe::Batch> LinePipe::take(std::deque<std::unique_ptr<Batch>>& queue) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !queue.empty(); });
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
    changed_.notify_all();
}

void LinePipe::produce() {
    for (;;) {
        auto batch = take(free_);
        if (!batch) return;
        fill(*batch);
        // Read before the move, which leaves batch null.
        const bool last = batch->last;
        put(full_, std::move(batch));
        if (last) return;
    }
}

// The line's text points into the current batch or segment, so it is valid only until a later call
// moves on to another.
bool LinePipe::next(Line& line) {
    const Batch* batch = nullptr;
    if (segmented_) {
        while (segment_batch_ == nullptr || index_ >= segment_batch_->entries.size()) {
            // segments_done_ keeps later calls from advancing past the end.
            if (segments_done_ || !next_segment()) {
                segments_done_ = true;
                segment_batch_ = nullptr;
                return false;
            }
        }
        batch = segment_batch_;
    } else {
        while (!current_ || index_ >= current_->entries.size()) {
            // The last batch stays current, so further calls return false again.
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
                // No test of stop_ is needed: the destructor alone sets it in this mode, and the
                // producer delivers a last batch before it leaves.
                changed_.wait(lock, [this] { return !full_.empty(); });
                current_ = std::move(full_.front());
                full_.pop_front();
            }
            index_ = 0;
        }
        batch = current_.get();
    }
    const Batch::Entry& e = batch->entries[index_++];
    line.cls = e.cls;
    line.text = std::string_view(batch->bytes.data() + e.offset, e.length);
    line.state = e.state;
    line.position = e.position;
    line.processed_line = (e.processing & 1) != 0;
    line.nesting_error = (e.processing & 2) != 0;
    line.truncated = (e.processing & 4) != 0;
    line.lines = e.lines;
    return true;
}

} // namespace kiv
