// The per-file nibble code of text lines: the two 15-character tables, the
// table building from character counts, the encoders with their 255-byte
// limit and the decoders that every reader uses. Each line is coded by
// itself, so any line decodes from its stored bytes and the two tables alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t nibble_table_size = 15;                  // characters per table
inline constexpr std::size_t max_stored_line = 255;                   // bytes of one stored line
inline constexpr std::size_t max_line_chars = 255;                    // characters of one processed line
inline constexpr std::size_t max_decoded_chars = 2 * max_stored_line; // two per stored byte

// Table A (one nibble) and table B (two nibbles), as stored in the header.
struct NibbleTables {
    std::array<std::uint8_t, nibble_table_size> table_a{}; // header offset 8
    std::array<std::uint8_t, nibble_table_size> table_b{}; // header offset 23
};

// Code class of a byte value while encoding.
enum class CodeClass : std::uint8_t {
    one_nibble = 1,  // table A, index 0-14
    two_nibbles = 2, // table B, index 0-14
    literal = 3,     // 0xF 0xF high low
};

struct CharCode {
    CodeClass code_class = CodeClass::literal;
    std::uint8_t index = 0; // table index for classes 1 and 2
};

// The encoder's `char_code` map, indexed by byte value. Each byte value's
// code is kept packed, ready for the encoders: its bits (0xF prefixes
// included) in the low 16 bits and its nibble count in bits 18-20.
class CodeMap {
public:
    CodeMap(); // every byte value a literal

    [[nodiscard]] CharCode operator[](std::size_t c) const {
        const std::uint32_t p = packed_[c & 0xFF];
        switch (p >> nibbles_shift) {
        case 1: return {CodeClass::one_nibble, static_cast<std::uint8_t>(p & 0x0F)};
        case 2: return {CodeClass::two_nibbles, static_cast<std::uint8_t>(p & 0x0F)};
        default: return {CodeClass::literal, 0};
        }
    }
    void set(std::uint8_t c, CharCode code);
    [[nodiscard]] std::uint32_t packed(std::uint8_t c) const { return packed_[c]; }

    static constexpr unsigned nibbles_shift = 18;

private:
    std::array<std::uint32_t, 256> packed_;
};

// One 32-bit count per byte value, the first pass's frequency count.
using CharCounts = std::array<std::uint32_t, 256>;

// Adds one to the count of each character of a processed text line.
void count_line(CharCounts& counts, std::string_view line);

// Ranks the byte values by count, highest first, equal counts in ascending
// byte value; ranks 0-14 make table A, 15-29 table B (full even when counts
// are 0).
[[nodiscard]] NibbleTables build_tables(const CharCounts& counts);

// The code map of a pair of tables. A byte value found in both tables (only
// in a damaged file) takes table A's code.
[[nodiscard]] CodeMap make_code_map(const NibbleTables& tables);

// One stored text line as the encoder produced it.
struct EncodedLine {
    // Only the first `length` bytes are set: clearing all 255 for every
    // line cost the compiler more than packing a typical line.
    std::array<std::uint8_t, max_stored_line> bytes;
    std::uint8_t length = 0; // stored length n, 0-255
    bool truncated = false;  // characters were left out to keep n <= 255
    [[nodiscard]] std::span<const std::uint8_t> stored() const { return {bytes.data(), length}; }
};

// Encodes a processed line. Characters whose code no longer fits are left
// out and the line is marked truncated; later shorter codes may still fit.
[[nodiscard]] EncodedLine encode_line(std::string_view line, const CodeMap& codes);

// Encodes a line by the merge's rule: characters go in while the line,
// with the padding nibble that would complete it, fits in 255 bytes; the
// first one that does not fit and every one after it are dropped (marked
// truncated). Takes lines of any length (the merge decodes up to 510).
[[nodiscard]] EncodedLine encode_line_until_full(std::string_view line, const CodeMap& codes);

// What the decoder found besides the characters.
enum class DecodeStatus : std::uint8_t {
    ok = 0,
    incomplete_code, // the bytes ran out inside a two- or four-nibble code
    nul_character,   // a decoded NUL ended the line early
};

// Decodes a stored text line into `out` (replacing its contents): up to
// 2 x stored length characters, stopped by a decoded NUL. A trailing single
// 0xF nibble is padding. Never reads outside `stored`.
[[nodiscard]] DecodeStatus decode_line(std::span<const std::uint8_t> stored, const NibbleTables& tables,
                                       std::string& out);

// The decoder for many lines with one pair of tables (a file's readers,
// the merge): the nibble code run over every byte from every state between
// bytes once, so a line decodes at one lookup a byte. Gives exactly what
// decode_line gives, status included.
class LineDecoder {
public:
    explicit LineDecoder(const NibbleTables& tables);

    // Decodes a stored text line into `out` (room for two characters per
    // stored byte: max_decoded_chars for any stored line) and sets `length`
    // to the number of characters written.
    [[nodiscard]] DecodeStatus decode(std::span<const std::uint8_t> stored, char* out, std::size_t& length) const;
    // The same into a string (replacing its contents).
    [[nodiscard]] DecodeStatus decode(std::span<const std::uint8_t> stored, std::string& out) const;

    // States between bytes: at a code's start, after 0xF, after 0xF 0xF,
    // and after 0xF 0xF h (one state per high half h).
    static constexpr std::size_t state_count = 3 + 16;

private:
    static constexpr std::uint8_t stop = 0xFF; // a NUL was decoded: the line ends
    struct Step {
        char first = 0;
        char second = 0;
        std::uint8_t chars = 0; // 0, 1 or 2 of the above
        std::uint8_t next = 0;  // the state after the byte, or stop
    };
    std::array<std::array<Step, 256>, state_count> steps_{};
};

} // namespace kiv
