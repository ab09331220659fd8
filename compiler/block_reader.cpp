// Reading the second pass's blocks, and the thread that does it ahead.
#include "compiler/block_reader.hpp"

#include <system_error>

#include "compiler/ascii_text_count.hpp"
#include "compiler/line_class.hpp"
#include "compiler/special_lines.hpp"

namespace kiv {

namespace {

// Reads the block of record k, `lines` stored lines; returns the last
// record it covers.
std::size_t read_block(Compilation& c, BlockSource& from, std::size_t k, std::uint16_t lines, LineBatch& batch) {
    const auto last_record = static_cast<std::size_t>(c.keyword_count - 1);
    const bool compat = c.settings.compatibility;
    SourceLine& line = from.line;
    const bool ascii = c.read_source_line == &read_ascii_line;
    std::uint16_t stored = 0;
    while (stored < lines) {
        // Most text lines of a plain ASCII source are read and processed in
        // one go (its reader state is always that of document text).
        if (ascii && from.state->value == 0 && take_ascii_text_line(*from.source, *from.open, from.processed)) {
            batch.add_line(LineBatch::Kind::text, std::span(from.processed.bytes.data(), from.processed.length));
            ++stored;
            continue;
        }
        if (c.read_source_line(*from.source, *from.state, line) == 0) break;
        const std::string_view text = line.view();
        const LineClass cls = classify_line(text, compat);
        if (is_keyword_class(cls) || is_embedded_class(cls)) {
            if (k < last_record) ++k;
            continue;
        }
        switch (cls) {
        case LineClass::comment: break;
        case LineClass::graphics:
            if (const auto graphics = parse_graphics_line(text, nullptr)) {
                batch.add_line(LineBatch::Kind::verbatim, graphics->encode());
                ++stored;
            }
            break;
        case LineClass::notes:
            batch.add_line(LineBatch::Kind::verbatim, process_notes_line(text, nullptr).encode());
            ++stored;
            break;
        default:
            if (from.state->value != 0) break;
            // Processed here, while the line is at hand, in source order
            // for the open toggles; a plain line only loses its trailing
            // blanks.
            if (const auto plain = plain_text_line(line, *from.open)) {
                batch.add_line(LineBatch::Kind::text, std::span(line.data(), plain->size()));
            } else {
                process_text_line(line, *from.open, from.processed);
                batch.add_line(LineBatch::Kind::text, std::span(from.processed.bytes.data(), from.processed.length));
            }
            ++stored;
            break;
        }
    }
    // The source ended early (it changed between the passes): empty lines
    // keep the directory in step with the line count of the index.
    for (; stored < lines; ++stored) batch.add_line(LineBatch::Kind::verbatim, {});
    // Embedded keywords after the block's last line belong to it as well.
    while (k < last_record && c.keyword_slots[k + 1] == embedded_slot) ++k;
    return k;
}

} // namespace

bool read_next_block(Compilation& c, BlockSource& from, std::size_t& k, LineBatch& batch) {
    const auto bytes = c.temp.record_bytes(k, from.scratch);
    if (bytes.empty()) {
        batch.failed = batch.last = true;
        return false;
    }
    const RecordView record = view_record(bytes);
    from.source->seek_source(c.keyword_slots[k]);
    from.state->value = static_cast<std::uint16_t>(record.state_or_pointer);
    const std::uint16_t lines = record.line_count() < max_block_lines ? record.line_count() : max_block_lines;
    const std::uint32_t block = batch.start_block(k, record.keyword);
    const std::size_t last = read_block(c, from, k, lines, batch);
    batch.blocks[block].last = last;
    batch.add_block(LineBatch::Kind::block_end, block);
    k = last + 1;
    return true;
}

BlockReader::BlockReader(Compilation& c) : c_(c) {
    from_.source = &c.source;
    from_.state = &c.reader_state;
    from_.open = &c.open_toggles;
    from_.scratch.resize(c.temp.record_size());
    if (c.helper_threads && std::thread::hardware_concurrency() > 1) {
        try {
            thread_ = std::thread([this] { produce(); });
            threaded_ = true;
        } catch (const std::system_error&) {
            threaded_ = false;
        }
    }
}

BlockReader::~BlockReader() {
    if (!threaded_) return;
    {
        // Set under the mutex, so the thread cannot test the condition, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // A batch being filled is completed first; the members must outlive the thread that uses them.
    thread_.join();
}

void BlockReader::fill(LineBatch& batch) {
    batch.clear();
    const auto n = static_cast<std::size_t>(c_.keyword_count);
    while (!batch.full()) {
        if (k_ >= n) {
            batch.last = true;
            return;
        }
        if (!read_next_block(c_, from_, k_, batch)) return;
    }
}

void BlockReader::produce() {
    for (;;) {
        std::unique_ptr<LineBatch> batch;
        {
            std::unique_lock lock(mutex_);
            // Waits once 12 batches exist and none is free, which limits how far reading runs
            // ahead.
            changed_.wait(lock, [this] { return stop_ || !free_.empty() || created_ < batch_count; });
            if (stop_) return;
            if (!free_.empty()) {
                batch = std::move(free_.front());
                free_.pop_front();
            } else {
                batch = std::make_unique<LineBatch>();
                ++created_;
            }
        }
        fill(*batch);
        // Copied before the hand-over, because the consumer may take or recycle the batch as soon
        // as it is queued.
        const bool last = batch->last;
        {
            std::lock_guard lock(mutex_);
            full_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (last) return;
    }
}

std::unique_ptr<LineBatch> BlockReader::next() {
    if (!threaded_) {
        // The batch given back last, when there is one: its buffers have
        // grown to size already.
        std::unique_ptr<LineBatch> batch;
        if (!free_.empty()) {
            batch = std::move(free_.front());
            free_.pop_front();
        } else {
            batch = std::make_unique<LineBatch>();
        }
        fill(*batch);
        return batch;
    }
    std::unique_lock lock(mutex_);
    // With the thread running, next() must not be called again after the batch marked last:
    // nothing more is queued and the wait would not end.
    changed_.wait(lock, [this] { return !full_.empty(); });
    auto batch = std::move(full_.front());
    full_.pop_front();
    return batch;
}

void BlockReader::recycle(std::unique_ptr<LineBatch> batch) {
    if (!threaded_) {
        free_.push_back(std::move(batch));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(batch));
    }
    // The producer may be waiting for a free batch, so batches that are not given back bring
    // reading to a halt.
    changed_.notify_all();
}

} // namespace kiv
