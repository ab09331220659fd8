// Between the passes the compression tables are fixed and the file is laid
// out up to the text area; the second pass then goes back to each entry's
// text, stores its lines and writes its line directory. keyword_slots turns
// from source positions into text pointers on the way.
#include <cstdio>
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

class SecondPass {
public:
    SecondPass(Compilation& c, OutputStream& text) : c_(c), d_(c.diagnostics), text_(text) {}

    bool run();

private:
    // Stores one line's bytes in the text stream and notes its length.
    void store(std::span<const std::uint8_t> bytes) {
        (void)text_.put(bytes);
        lengths_.push_back(static_cast<std::uint8_t>(bytes.size()));
    }
    // Reads the block of record k: returns the last record of the block.
    std::size_t write_block(std::size_t k, std::uint16_t lines);

    Compilation& c_;
    Diagnostics& d_;
    OutputStream& text_;
    SourceLine line_;
    ProcessedLine processed_;
    std::vector<std::uint8_t> lengths_;
};

std::size_t SecondPass::write_block(std::size_t k, std::uint16_t lines) {
    const auto last_record = static_cast<std::size_t>(c_.keyword_count - 1);
    const bool compat = c_.settings.compatibility;
    lengths_.clear();
    while (lengths_.size() < lines) {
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
            if (const auto graphics = parse_graphics_line(text, nullptr)) store(graphics->encode());
            break;
        case LineClass::notes: store(process_notes_line(text, nullptr).encode()); break;
        default: {
            if (c_.reader_state.value != 0) break;
            process_text_line(text, c_.open_toggles, processed_);
            const EncodedLine encoded = encode_line(processed_.view(), c_.codes);
            if (encoded.truncated) {
                std::string message = "Compression truncation of following line in keyword [";
                message += d_.current_keyword;
                message += "]\n";
                d_.report(false, Level::warning, message, processed_.view());
            }
            store(encoded.stored());
            break;
        }
        }
    }
    // The source ended early (it changed between the passes): empty lines
    // keep the directory in step with the line count of the index.
    while (lengths_.size() < lines) store({});
    // Embedded keywords after the block's last line belong to it as well.
    while (k < last_record && c_.keyword_slots[k + 1] == embedded_slot) ++k;
    return k;
}

bool SecondPass::run() {
    const auto n = static_cast<std::size_t>(c_.keyword_count);
    std::vector<std::uint8_t> scratch(c_.temp.record_size());
    char progress[32];
    for (std::size_t k = 0; k < n; ++k) {
        std::snprintf(progress, sizeof progress, "\r %ld", static_cast<long>(k));
        d_.output().console(progress);
        const auto bytes = c_.temp.record_bytes(k, scratch);
        if (bytes.empty()) {
            d_.report(true, Level::fatal_error, "Write failure on temporary file");
            return false;
        }
        const KeywordRecord record = KeywordRecord::decode(bytes);
        c_.source.seek_source(c_.keyword_slots[k]);
        c_.reader_state.value = static_cast<std::uint16_t>(record.state_or_pointer);
        d_.current_keyword = std::string(record.keyword_view());
        const std::uint16_t lines = record.line_count() < max_block_lines ? record.line_count() : max_block_lines;

        const std::uint64_t block_start = text_.offset();
        const std::size_t first = k;
        k = write_block(k, lines);
        const std::uint64_t directory = text_.offset();
        if (directory > 0xFFFFFFFFu) {
            d_.report(false, Level::fatal_error, "Write error on output file");
            return false;
        }
        for (std::size_t j = first; j <= k; ++j) c_.keyword_slots[j] = static_cast<std::uint32_t>(directory);
        (void)text_.put32(static_cast<std::uint32_t>(block_start));
        (void)text_.put(lengths_);
        if (text_.failed()) {
            d_.report(false, Level::fatal_error, "Write error on output file");
            return false;
        }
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
