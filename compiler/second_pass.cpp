// Between the passes the compression tables are fixed and the file is laid
// out up to the text area; the second pass then goes back to each entry's
// text, stores its lines and writes its line directory. keyword_slots turns
// from source positions into text pointers on the way.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <string>
#include <vector>

#include "compiler/compilation.hpp"
#include "compiler/line_class.hpp"
#include "compiler/special_lines.hpp"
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

// The lines of the second pass travel in batches: the main thread reads and
// processes them in source order, worker threads encode the text lines of
// whole batches at once, and the main thread writes the finished batches
// in order, laying out the blocks and their directories as it goes.
struct Batch {
    enum class Kind : std::uint8_t { block_start, text, verbatim, block_end };
    struct Item {
        Kind kind;
        std::uint32_t offset = 0; // into input (lines) or blocks (block items)
        std::uint32_t length = 0;
    };
    struct Block {
        std::size_t first = 0;
        std::size_t last = 0;
        std::uint16_t lines = 0;
        std::string keyword;
    };
    std::vector<std::uint8_t> input;
    std::vector<Item> items;
    std::vector<Block> blocks;
    // Filled by encode(): the stored bytes of every line item, in order.
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> stored_lengths;
    std::vector<bool> truncated;

    static constexpr std::size_t full_size = 128 * 1024;
    [[nodiscard]] bool full() const { return input.size() >= full_size; }

    void add_line(Kind kind, std::span<const std::uint8_t> bytes) {
        items.push_back({kind, static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(bytes.size())});
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    void add_block(Kind kind, std::uint32_t block) { items.push_back({kind, block, 0}); }

    void encode(const CodeMap& codes) {
        output.reserve(input.size() + input.size() / 4);
        for (const Item& item : items) {
            if (item.kind == Kind::text) {
                const std::string_view line(reinterpret_cast<const char*>(input.data()) + item.offset, item.length);
                const EncodedLine encoded = encode_line(line, codes);
                output.insert(output.end(), encoded.stored().begin(), encoded.stored().end());
                stored_lengths.push_back(encoded.length);
                truncated.push_back(encoded.truncated);
            } else if (item.kind == Kind::verbatim) {
                output.insert(output.end(), input.begin() + item.offset, input.begin() + item.offset + item.length);
                stored_lengths.push_back(static_cast<std::uint8_t>(item.length));
                truncated.push_back(false);
            }
        }
    }
};

class SecondPass {
public:
    SecondPass(Compilation& c, OutputStream& text) : c_(c), d_(c.diagnostics), text_(text) {}

    bool run();

private:
    // Reads the block of record k into the batch; returns its last record.
    std::size_t read_block(std::size_t k, std::uint16_t lines, Batch& batch);
    void submit(std::unique_ptr<Batch> batch);
    // Writes the oldest batch in flight; false after a write failure.
    bool write_oldest();
    bool write_batch(const Batch& batch);

    Compilation& c_;
    Diagnostics& d_;
    OutputStream& text_;
    SourceLine line_;
    ProcessedLine processed_;

    struct InFlight {
        std::unique_ptr<Batch> batch;
        std::future<void> done;
    };
    std::deque<InFlight> in_flight_;
    std::size_t max_in_flight_ = 1;
    bool failed_ = false;

    // The block being written (it may span batches).
    std::uint64_t block_start_ = 0;
    std::vector<std::uint8_t> lengths_;
};

std::size_t SecondPass::read_block(std::size_t k, std::uint16_t lines, Batch& batch) {
    const auto last_record = static_cast<std::size_t>(c_.keyword_count - 1);
    const bool compat = c_.settings.compatibility;
    std::uint16_t stored = 0;
    while (stored < lines) {
        if (c_.read_source_line(c_.source, c_.reader_state, line_) == 0) break;
        const std::string_view text = line_.view();
        const LineClass cls = classify_line(text, compat);
        if (is_keyword_class(cls) || is_embedded_class(cls)) {
            if (k < last_record) ++k;
            continue;
        }
        switch (cls) {
        case LineClass::comment: break;
        case LineClass::graphics:
            if (const auto graphics = parse_graphics_line(text, nullptr)) {
                batch.add_line(Batch::Kind::verbatim, graphics->encode());
                ++stored;
            }
            break;
        case LineClass::notes:
            batch.add_line(Batch::Kind::verbatim, process_notes_line(text, nullptr).encode());
            ++stored;
            break;
        default:
            if (c_.reader_state.value != 0) break;
            process_text_line(text, c_.open_toggles, processed_);
            batch.add_line(Batch::Kind::text, std::span(processed_.bytes.data(), processed_.length));
            ++stored;
            break;
        }
    }
    // The source ended early (it changed between the passes): empty lines
    // keep the directory in step with the line count of the index.
    for (; stored < lines; ++stored) batch.add_line(Batch::Kind::verbatim, {});
    // Embedded keywords after the block's last line belong to it as well.
    while (k < last_record && c_.keyword_slots[k + 1] == embedded_slot) ++k;
    return k;
}

bool SecondPass::write_batch(const Batch& batch) {
    std::size_t line = 0;
    std::size_t out = 0;
    char progress[32];
    for (const Batch::Item& item : batch.items) {
        switch (item.kind) {
        case Batch::Kind::block_start: {
            const Batch::Block& block = batch.blocks[item.offset];
            std::snprintf(progress, sizeof progress, "\r %ld", static_cast<long>(block.first));
            d_.output().console(progress);
            block_start_ = text_.offset();
            lengths_.clear();
            break;
        }
        case Batch::Kind::text:
        case Batch::Kind::verbatim: {
            const std::uint8_t length = batch.stored_lengths[line];
            (void)text_.put(std::span(batch.output.data() + out, length));
            lengths_.push_back(length);
            if (batch.truncated[line]) {
                std::string message = "Compression truncation of following line in keyword [";
                message += d_.current_keyword;
                message += "]\n";
                d_.report(false, Level::warning, message,
                          std::string_view(reinterpret_cast<const char*>(batch.input.data()) + item.offset, item.length));
            }
            out += length;
            ++line;
            break;
        }
        case Batch::Kind::block_end: {
            const Batch::Block& block = batch.blocks[item.offset];
            const std::uint64_t directory = text_.offset();
            if (directory > 0xFFFFFFFFu) {
                d_.report(false, Level::fatal_error, "Write error on output file");
                return false;
            }
            for (std::size_t j = block.first; j <= block.last; ++j)
                c_.keyword_slots[j] = static_cast<std::uint32_t>(directory);
            (void)text_.put32(static_cast<std::uint32_t>(block_start_));
            (void)text_.put(lengths_);
            break;
        }
        }
        if (item.kind == Batch::Kind::block_start) d_.current_keyword = batch.blocks[item.offset].keyword;
    }
    if (text_.failed()) {
        d_.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    return true;
}

bool SecondPass::write_oldest() {
    InFlight front = std::move(in_flight_.front());
    in_flight_.pop_front();
    if (front.done.valid()) front.done.wait();
    if (failed_) return false;
    if (!write_batch(*front.batch)) failed_ = true;
    return !failed_;
}

void SecondPass::submit(std::unique_ptr<Batch> batch) {
    InFlight entry{std::move(batch), {}};
    if (max_in_flight_ > 1) {
        Batch* b = entry.batch.get();
        const CodeMap* codes = &c_.codes;
        try {
            entry.done = std::async(std::launch::async, [b, codes] { b->encode(*codes); });
        } catch (const std::system_error&) {
            b->encode(c_.codes); // no thread to be had: encode here
        }
    } else {
        entry.batch->encode(c_.codes);
    }
    in_flight_.push_back(std::move(entry));
    while (!failed_ && in_flight_.size() >= max_in_flight_) (void)write_oldest();
}

bool SecondPass::run() {
    const unsigned cores = std::thread::hardware_concurrency();
    max_in_flight_ = cores > 1 ? std::min<std::size_t>(cores, 8) : 1;
    const auto n = static_cast<std::size_t>(c_.keyword_count);
    std::vector<std::uint8_t> scratch(c_.temp.record_size());
    auto batch = std::make_unique<Batch>();
    for (std::size_t k = 0; k < n && !failed_; ++k) {
        const auto bytes = c_.temp.record_bytes(k, scratch);
        if (bytes.empty()) {
            failed_ = true;
            break;
        }
        const KeywordRecord record = KeywordRecord::decode(bytes);
        c_.source.seek_source(c_.keyword_slots[k]);
        c_.reader_state.value = static_cast<std::uint16_t>(record.state_or_pointer);
        const std::uint16_t lines = record.line_count() < max_block_lines ? record.line_count() : max_block_lines;
        const auto block = static_cast<std::uint32_t>(batch->blocks.size());
        batch->blocks.push_back({k, k, lines, std::string(record.keyword_view())});
        batch->add_block(Batch::Kind::block_start, block);
        k = read_block(k, lines, *batch);
        batch->blocks[block].last = k;
        batch->add_block(Batch::Kind::block_end, block);
        if (batch->full()) {
            submit(std::move(batch));
            batch = std::make_unique<Batch>();
        }
    }
    if (!failed_ && !batch->items.empty()) submit(std::move(batch));
    while (!in_flight_.empty()) {
        if (failed_) {
            if (in_flight_.front().done.valid()) in_flight_.front().done.wait();
            in_flight_.pop_front();
        } else {
            (void)write_oldest();
        }
    }
    if (failed_) {
        if (!d_.fatal()) d_.report(true, Level::fatal_error, "Write failure on temporary file");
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
    if (!c.temp.install_text_pointers(
            std::span(c.keyword_slots.data(), static_cast<std::size_t>(c.keyword_count)))) {
        c.diagnostics.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    return true;
}

} // namespace kiv
