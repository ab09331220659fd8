// Fuzz target for the WordPerfect readers: any bytes, checked as a 5.0
// prefix and read to the end by both readers, then read again from every
// line end with the reader_state of that line, as the second pass does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compiler/reader.hpp"
#include "compiler/wordperfect.hpp"

namespace {

void read_through(kiv::ReadSourceLine reader, const std::vector<std::uint8_t>& bytes, std::int64_t start) {
    kiv::SourceStream source;
    source.open_bytes(bytes);
    source.seek_source(start);
    kiv::ReaderState state;
    state.start_pass();
    kiv::SourceLine line;
    std::vector<std::pair<std::int64_t, std::uint16_t>> ends;
    while (reader(source, state, line) != 0) {
        if (line.length() > kiv::SourceLine::capacity) std::abort();
        ends.emplace_back(source.source_position(), state.value);
        if (ends.size() > bytes.size() + 1) std::abort(); // a call that consumed nothing
    }
    for (std::size_t i = 0; i < ends.size() && i < 64; ++i) {
        source.seek_source(ends[i].first);
        state.value = ends[i].second;
        std::size_t calls = 0;
        while (reader(source, state, line) != 0)
            if (++calls > bytes.size() + 1) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    kiv::SourceStream source;
    source.open_bytes(bytes);
    std::int64_t offset = 0;
    if (!kiv::check_wordperfect_prefix(source, offset)) offset = 0;
    // An offset past the end is the file's own claim and is allowed: the
    // reader then finds no text there.
    if (offset < 0) std::abort();
    read_through(kiv::read_wordperfect50_line, bytes, offset);
    read_through(kiv::read_wordperfect42_line, bytes, 0);
    return 0;
}
