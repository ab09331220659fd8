// The merge's work on text lines: decoding with an input's tables into a
// character buffer, and encoding with the new tables by the merge's
// stopping rule. Both give exactly what decode_line and
// encode_line_until_full give; they go by tables built once per input and
// once per merge, since the merge decodes every line of both inputs, most
// of them twice, and encodes every line once.
#pragma once

#include "format/nibble_code.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// Room for the characters of any stored line: two per byte.
inline constexpr std::size_t max_decoded_chars = 2 * max_stored_line;

// Decodes a byte at a time: for each state of the nibble code between
// bytes and each byte value, the characters the byte completes and the
// state after it.
class LineDecoder {
public:
    explicit LineDecoder(const NibbleTables& tables);

    // Decodes a stored text line into `out` (max_decoded_chars of room) and
    // returns the number of characters: those decode_line gives, up to a
    // decoded NUL or an incomplete final code; a final lone 0xF is padding.
    [[nodiscard]] std::size_t decode(std::span<const std::uint8_t> stored, char* out) const;

private:
    // States between bytes: at a code's start, after 0xF, after 0xF 0xF,
    // and after 0xF 0xF h (one state per high half h).
    static constexpr std::size_t state_count = 3 + 16;
    static constexpr std::uint8_t stop = 0xFF;  // a NUL was decoded: the line ends
    struct Step {
        char first = 0;
        char second = 0;
        std::uint8_t chars = 0;  // 0, 1 or 2 of the above
        std::uint8_t next = 0;   // the state after the byte, or stop
    };
    std::array<std::array<Step, 256>, state_count> steps_{};
};

// Packs lines with the new tables, each character's code taken from one
// table of (code, nibble count), and falls back to encode_line_until_full
// for a line that does not fit whole.
class LineEncoder {
public:
    explicit LineEncoder(const CodeMap& codes);

    // encode_line_until_full(line, codes).
    [[nodiscard]] EncodedLine encode(std::string_view line) const;

private:
    const CodeMap& codes_;
    std::array<std::uint32_t, 256> packed_{};  // the code's bits, and their number above bit 16
};

} // namespace kiv
