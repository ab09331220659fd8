// The second pass's encoder of text lines: the same stored bytes as the
// library's encode_line, packed two characters at a time from a table of
// the codes of every pair of byte values, straight into the caller's
// buffer. Lines that may reach the 255-byte limit go to encode_line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "format/nibble_code.hpp"

namespace kiv {

class LineEncoder {
public:
    // Bytes that encode() may write past the end of what it stores.
    static constexpr std::size_t slack = 8;
    // Room that encode() needs at `out`: any line's stored bytes and slack.
    static constexpr std::size_t room = 2 * max_line_chars + slack;

    LineEncoder() = default;
    explicit LineEncoder(const CodeMap& codes);

    struct Result {
        std::uint8_t length = 0; // stored length
        bool truncated = false;  // as encode_line says
    };
    // Stores the encoding of `line` at `out` (room bytes there).
    Result encode(std::string_view line, std::uint8_t* out) const;

private:
    // Per pair (first byte | second byte << 8): the codes' bits, most
    // significant nibble first, in the low 24 bits and their number above;
    // a pair of literals (32 bits) has the number `split` instead and is
    // packed one character at a time.
    static constexpr std::uint32_t split = 0xFF;
    std::vector<std::uint32_t> pairs_;
    CodeMap codes_;
};

} // namespace kiv
