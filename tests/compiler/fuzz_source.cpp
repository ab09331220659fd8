// Fuzz target for the plain ASCII and WordStar readers and the line
// processing after them: any bytes are read as each format, every line is
// classified and processed as the first pass does (text, keyword, notes and
// graphics lines), and the stored forms are checked against their limits.
// The passes' shortcuts for plain ASCII text lines (counted in place, read
// and processed in one go, processed in the reader's buffer, encoded by
// pairs) must give what the reader, the processing and encode_line give.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/ascii_text_count.hpp"
#include "compiler/keyword_line.hpp"
#include "compiler/line_class.hpp"
#include "compiler/line_encoder.hpp"
#include "compiler/reader.hpp"
#include "compiler/special_lines.hpp"
#include "compiler/text_line.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void read_as(kiv::ReadSourceLine reader, const std::vector<std::uint8_t>& bytes, bool compatibility) {
    std::string console, out;
    kiv::Output output(kiv::Output::Sink{.capture = &console}, kiv::Output::Sink{.capture = &out});
    kiv::Diagnostics diagnostics(output);
    kiv::SourceStream source;
    source.open_bytes(bytes);
    kiv::ReaderState state;
    kiv::SourceLine line;
    kiv::ToggleStack open;
    kiv::ProcessedLine processed;
    std::size_t calls = 0;
    while (reader(source, state, line) != 0) {
        check(++calls <= bytes.size() + 1); // every line consumes input
        check(line.length() <= kiv::SourceLine::capacity);
        const std::string_view text = line.view();
        switch (kiv::classify_line(text, compatibility)) {
        case kiv::LineClass::keyword:
        case kiv::LineClass::keyword_graphics:
        case kiv::LineClass::embedded:
        case kiv::LineClass::embedded_graphics: {
            const std::string keyword = kiv::process_keyword(text.substr(1), 76, diagnostics);
            check(!keyword.empty() && keyword.size() <= 76);
            break;
        }
        case kiv::LineClass::graphics:
            if (const auto graphics = kiv::parse_graphics_line(text, &diagnostics)) {
                check(!graphics->pictures.empty() && graphics->pictures.size() <= 13);
                check(graphics->encode().size() <= 255);
            }
            break;
        case kiv::LineClass::notes: check(kiv::process_notes_line(text, &diagnostics).note().size() <= 75); break;
        case kiv::LineClass::comment: break;
        case kiv::LineClass::text:
            kiv::process_text_line(text, open, processed);
            check(processed.length <= kiv::ProcessedLine::max_chars);
            if (const auto plain = kiv::plain_text_line(text, open)) check(plain->size() <= 255);
            break;
        }
        if (out.size() > (1u << 20)) out.clear();
    }
}

// Reads `bytes` twice side by side, once through the shortcuts wherever
// they take a line and once the ordinary way.
void compare_shortcuts(const std::vector<std::uint8_t>& bytes) {
    kiv::SourceStream counted, taken, reference;
    counted.open_bytes(bytes);
    taken.open_bytes(bytes);
    reference.open_bytes(bytes);
    kiv::ToggleStack open_counted, open_taken, open_reference;
    std::array<kiv::CharCounts, 4> parts{};
    kiv::CharCounts counts_reference{};
    std::vector<std::string> processed_lines;
    {
        kiv::InPlaceCounts in_place(parts);
        for (;;) {
            kiv::ReaderState state;
            kiv::SourceLine line;
            kiv::ProcessedLine processed;
            const std::int64_t start = reference.source_position();
            const int got = kiv::read_ascii_line(reference, state, line);
            const bool text = got != 0 && kiv::classify_line(line.view(), false) == kiv::LineClass::text;
            if (text) {
                kiv::ToggleStack before = open_reference;
                kiv::process_text_line(line.view(), open_reference, processed);
                kiv::ProcessedLine in_buffer;
                kiv::process_text_line(line, before, in_buffer);
                check(in_buffer.view() == processed.view() && before == open_reference);
                check(in_buffer.nesting_error == processed.nesting_error && in_buffer.truncated == processed.truncated);
                kiv::count_line(counts_reference, processed.view());
                processed_lines.emplace_back(processed.view());
            }
            // The counting shortcut, from the same place.
            check(counted.source_position() == start);
            if (kiv::count_ascii_text_line(counted, open_counted, in_place)) {
                check(text && !processed.nesting_error && !processed.truncated);
            } else {
                in_place.flush();
                kiv::SourceLine other;
                check(kiv::read_ascii_line(counted, state, other) == got);
                if (text) {
                    kiv::ProcessedLine again;
                    kiv::process_text_line(other.view(), open_counted, again);
                    kiv::count_line(parts[0], again.view());
                }
            }
            check(counted.source_position() == reference.source_position() && open_counted == open_reference);
            // The second pass's shortcut.
            kiv::ProcessedLine one_go;
            if (kiv::take_ascii_text_line(taken, open_taken, one_go)) {
                check(text && one_go.view() == processed.view());
            } else {
                kiv::SourceLine other;
                check(kiv::read_ascii_line(taken, state, other) == got);
                if (text) kiv::process_text_line(other.view(), open_taken, one_go);
            }
            check(taken.source_position() == reference.source_position() && open_taken == open_reference);
            if (got == 0) break;
        }
    }
    kiv::CharCounts total{};
    for (const auto& part : parts)
        for (std::size_t c = 0; c < total.size(); ++c) total[c] += part[c];
    check(total == counts_reference);
    // The pair encoder against encode_line, with tables made once (building
    // a pair table for every input would slow the fuzzing down).
    static const kiv::CodeMap codes = [] {
        kiv::CharCounts fixed{};
        for (std::size_t c = 0; c < fixed.size(); ++c) fixed[c] = static_cast<std::uint32_t>((c * 37) % 101);
        return kiv::make_code_map(kiv::build_tables(fixed));
    }();
    static const kiv::LineEncoder encoder(codes);
    std::vector<std::uint8_t> out(kiv::LineEncoder::room);
    for (const std::string& processed : processed_lines) {
        const kiv::EncodedLine expected = kiv::encode_line(processed, codes);
        const kiv::LineEncoder::Result got = encoder.encode(processed, out.data());
        check(got.length == expected.length && got.truncated == expected.truncated);
        check(std::equal(out.begin(), out.begin() + got.length, expected.bytes.begin()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    read_as(kiv::read_ascii_line, bytes, false);
    compare_shortcuts(bytes);
    read_as(kiv::read_wordstar4_line, bytes, true);
    read_as(kiv::read_wordstar5_line, bytes, false);
    return 0;
}
