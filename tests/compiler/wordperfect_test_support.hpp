// Small helpers of the WordPerfect reader tests: running a reader over bytes
// held in memory and collecting what it delivers, line by line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/reader.hpp"

namespace kiv::wp_test {

using Bytes = std::vector<std::uint8_t>;

struct Delivered {
    std::string text;
    int state = 0;
    std::int64_t position = 0; // source position after the line
    bool operator==(const Delivered& o) const { return text == o.text && state == o.state; }
};

inline Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Every line a reader delivers from `source`'s current position on.
inline std::vector<Delivered> read_rest(ReadSourceLine reader, SourceStream& source, ReaderState& state) {
    std::vector<Delivered> lines;
    SourceLine line;
    // Far more calls than any test document has lines: a reader that
    // stopped consuming input would otherwise loop for ever.
    for (int guard = 0; guard < 100000; ++guard) {
        if (reader(source, state, line) == 0) break;
        lines.push_back({std::string(line.view()), state.value, source.source_position()});
    }
    return lines;
}

inline std::vector<Delivered> read_all(ReadSourceLine reader, std::string_view document, std::int64_t start = 0) {
    SourceStream source;
    source.open_bytes(bytes_of(document));
    source.seek_source(start);
    ReaderState state;
    state.start_pass();
    return read_rest(reader, source, state);
}

// A printable form of a line for failure messages.
inline std::string show(std::string_view s) {
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            out += '<';
            out += hex[c >> 4];
            out += hex[c & 15];
            out += '>';
        }
    }
    return out;
}

inline void PrintTo(const Delivered& d, std::ostream* os) {
    *os << "[" << show(d.text) << "|" << d.state << "]";
}

inline std::string show(const std::vector<Delivered>& lines) {
    std::string out;
    for (const auto& l : lines) out += "[" + show(l.text) + "|" + std::to_string(l.state) + "] ";
    return out;
}

} // namespace kiv::wp_test
