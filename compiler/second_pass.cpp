// Between the passes the compression tables are fixed and the file is laid
// out up to the text area; the second pass then goes back to each entry's
// text, stores its lines and writes its line directory. keyword_slots turns
// from source positions into text pointers on the way.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "compiler/block_groups.hpp"
#include "compiler/block_reader.hpp"
#include "compiler/compilation.hpp"
#include "compiler/line_batch.hpp"
#include "compiler/worker_pool.hpp"
#include "format/help_file.hpp"

namespace kiv {

bool lay_out_file(Compilation& c) {
    Diagnostics& d = c.diagnostics;
    char message[192];
    std::snprintf(message, sizeof message, "\r%79s\r\nWriting output file for %ld keywords\r\n", "",
                  static_cast<long>(c.keyword_count));
    d.output().console(message);

    c.tables = build_tables(c.counts);
    c.codes = make_code_map(c.tables);
    c.encoder = LineEncoder(c.codes);
    HelpHeader header;
    header.variant = c.settings.compatibility ? variant_restricted : variant_full;
    header.keyword_count = c.keyword_count;
    header.tables = c.tables;
    const auto bytes = header.encode();
    const std::uint64_t text_area = c.running_size + header_size;
    if (!c.output.write_at(0, bytes) || !c.output.set_length(text_area)) {
        d.report(false, Level::fatal_error, "Write failure on output file");
        return false;
    }
    c.open_toggles.clear();
    c.reader_state.start_pass();
    d.first_pass = false;
    return true;
}

namespace {

// "\r %ld" of a block's first record, written for every block.
std::string_view block_progress(char (&buffer)[32], std::size_t record) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + record % 10);
        record /= 10;
    } while (record != 0);
    buffer[0] = '\r';
    buffer[1] = ' ';
    for (std::size_t i = 0; i < count; ++i) buffer[2 + i] = digits[count - 1 - i];
    return {buffer, count + 2};
}

// The second pass in stages: a BlockReader reads and processes the blocks
// ahead, worker threads encode whole batches, and this thread writes the
// finished batches in order, laying out each block's directory. A plain
// ASCII source has its blocks read, processed and encoded in groups side
// by side (BlockGroups) instead, and this thread writes them in order.
class SecondPass {
public:
    SecondPass(Compilation& c, OutputStream& text) : c_(c), d_(c.diagnostics), text_(text) {}

    bool run();

private:
    bool run_groups(BlockGroups& groups);
    using Kind = LineBatch::Kind;
    void submit(std::unique_ptr<LineBatch> batch);
    // Writes the oldest batch in flight; false after a write failure.
    bool write_oldest();
    // Writes the items from `first_item` on, whose stored lines start at
    // `first_line`; each block's records get their text pointer in
    // `pointers`.
    bool write_batch(const LineBatch& batch, std::size_t first_item = 0, std::size_t first_line = 0);

    Compilation& c_;
    Diagnostics& d_;
    OutputStream& text_;

    struct InFlight {
        std::unique_ptr<LineBatch> batch;
        std::future<void> done;
    };
    std::deque<InFlight> in_flight_;
    WorkerPool* pool_ = nullptr;
    BlockReader* reader_ = nullptr; // where written batches go back to
    std::size_t max_in_flight_ = 1;
    bool failed_ = false;
    std::uint32_t* pointers_ = nullptr;

    // The block being written (it may span batches).
    std::uint64_t block_start_ = 0;
    std::vector<std::uint8_t> lengths_;
};

bool SecondPass::write_batch(const LineBatch& batch, std::size_t first_item, std::size_t first_line) {
    // The stored lines lie in batch.output in file order; they go to the
    // text stream in runs, broken only by the directories at block ends.
    std::size_t line = first_line;
    std::size_t out = 0; // end of the lines seen so far in batch.output
    for (std::size_t i = 0; i < first_line; ++i) out += batch.stored_lengths[i];
    std::size_t written = out; // end of the lines given to the text stream
    auto put_lines = [&] {
        (void)text_.put(std::span(batch.output.get() + written, out - written));
        written = out;
    };
    char progress[32];
    for (std::size_t i = first_item; i < batch.items.size(); ++i) {
        const LineBatch::Item& item = batch.items[i];
        switch (item.kind) {
        case Kind::block_start: {
            const LineBatch::Block& block = batch.blocks[item.offset];
            d_.output().console(block_progress(progress, block.first));
            d_.current_keyword = batch.keyword(block);
            block_start_ = text_.offset() + (out - written);
            lengths_.clear();
            break;
        }
        case Kind::text:
        case Kind::verbatim: {
            const std::uint8_t length = batch.stored_lengths[line];
            lengths_.push_back(length);
            if (batch.truncated[line] != 0) {
                std::string message = "Compression truncation of following line in keyword [";
                message += d_.current_keyword;
                message += "]\n";
                d_.report(false, Level::warning, message, batch.line(item));
            }
            out += length;
            ++line;
            break;
        }
        case Kind::block_end: {
            put_lines();
            const LineBatch::Block& block = batch.blocks[item.offset];
            const std::uint64_t directory = text_.offset();
            if (directory > 0xFFFFFFFFu) {
                d_.report(false, Level::fatal_error, "Write error on output file");
                return false;
            }
            for (std::size_t j = block.first; j <= block.last; ++j)
                pointers_[j] = static_cast<std::uint32_t>(directory);
            (void)text_.put32(static_cast<std::uint32_t>(block_start_));
            (void)text_.put(lengths_);
            break;
        }
        }
    }
    put_lines();
    if (text_.failed()) {
        d_.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    return true;
}

bool SecondPass::write_oldest() {
    InFlight front = std::move(in_flight_.front());
    in_flight_.pop_front();
    if (front.done.valid()) front.done.get(); // passes on a worker's failure (memory)
    if (failed_) return false;
    if (!write_batch(*front.batch)) failed_ = true;
    if (reader_ != nullptr) reader_->recycle(std::move(front.batch));
    return !failed_;
}

void SecondPass::submit(std::unique_ptr<LineBatch> batch) {
    InFlight entry{std::move(batch), {}};
    LineBatch* b = entry.batch.get();
    const LineEncoder* encoder = &c_.encoder;
    entry.done = pool_->run([b, encoder] { b->encode(*encoder); });
    in_flight_.push_back(std::move(entry));
    while (!failed_ && in_flight_.size() >= max_in_flight_) (void)write_oldest();
}

bool SecondPass::run_groups(BlockGroups& groups) {
    // The workers still read source positions from keyword_slots: the text
    // pointers go to a copy of the slots in use until they are done.
    const auto used = std::min(c_.keyword_slots.size(), static_cast<std::size_t>(c_.keyword_count) + 2);
    std::vector<std::uint32_t> pointers(c_.keyword_slots.begin(), c_.keyword_slots.begin() + used);
    pointers_ = pointers.data();
    bool unreadable = false;
    BlockGroups::Part part;
    while (!failed_ && groups.next(part)) {
        if (part.batch->failed) {
            unreadable = true;
            break;
        }
        if (!write_batch(*part.batch, part.first_item, part.first_line)) failed_ = true;
    }
    groups.stop();
    std::copy(pointers.begin(), pointers.end(), c_.keyword_slots.begin());
    pointers_ = c_.keyword_slots.data();
    if (failed_) return false;
    if (unreadable) {
        d_.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    if (!text_.flush()) {
        d_.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    c_.text_end = text_.offset();
    return true;
}

bool SecondPass::run() {
    pointers_ = c_.keyword_slots.data();
    if (c_.read_source_line == &read_ascii_line) {
        BlockGroups groups(c_, c_.group_records);
        if (groups.started()) return run_groups(groups);
    }
    WorkerPool pool(c_.helper_threads ? 7 : 0);
    pool_ = &pool;
    max_in_flight_ = pool.size() + 1;
    bool unreadable = false;
    {
        BlockReader reader(c_);
        reader_ = &reader;
        for (;;) {
            std::unique_ptr<LineBatch> batch = reader.next();
            const bool last = batch->last;
            unreadable = batch->failed;
            if (!failed_ && !unreadable && !batch->items.empty()) {
                submit(std::move(batch));
            } else {
                reader.recycle(std::move(batch));
            }
            if (last) break;
        }
        while (!in_flight_.empty()) {
            if (failed_) {
                if (in_flight_.front().done.valid()) in_flight_.front().done.wait();
                in_flight_.pop_front();
            } else {
                (void)write_oldest();
            }
        }
        reader_ = nullptr;
    }
    if (failed_) return false;
    if (unreadable) {
        d_.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    if (!text_.flush()) {
        d_.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    c_.text_end = text_.offset();
    return true;
}

} // namespace

bool run_second_pass(Compilation& c) {
    OutputStream text(c.output, c.running_size + header_size, output_buffer_size);
    return SecondPass(c, text).run();
}

bool install_text_pointers(Compilation& c) {
    c.diagnostics.output().console("\rInstalling text pointers");
    if (!c.temp.install_text_pointers(std::span(c.keyword_slots.data(), static_cast<std::size_t>(c.keyword_count)))) {
        c.diagnostics.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    return true;
}

} // namespace kiv
