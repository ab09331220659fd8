// Fuzz target for the plain ASCII and WordStar readers and the line
// processing after them: any bytes are read as each format, every line is
// classified and processed as the first pass does (text, keyword, notes and
// graphics lines), and the stored forms are checked against their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compiler/keyword_line.hpp"
#include "compiler/line_class.hpp"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    read_as(kiv::read_ascii_line, bytes, false);
    read_as(kiv::read_wordstar4_line, bytes, true);
    read_as(kiv::read_wordstar5_line, bytes, false);
    return 0;
}
