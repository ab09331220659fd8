// Re-encoding a stored text line from an input's tables to the merge's
// new ones without decoding it. When every code of a line keeps its
// length (a one-nibble character stays one nibble, a table B character
// stays table B, a literal stays a literal), the new line is the old one
// with each nibble replaced, byte for byte, at one table lookup a byte.
// Otherwise each byte's characters go straight to their new codes (the
// bits of up to two codes a lookup) and are packed as the encoder packs
// them. Lines neither way can take (a NUL, a cut code, a new line longer
// than 255 bytes) answer no and take the full way.
#pragma once

#include "format/nibble_code.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

class LineRecoder {
public:
    LineRecoder(const NibbleTables& old_tables, const CodeMap& new_codes);

    // What `out` must have room for: a byte's characters can grow to two
    // literals (four bytes), and whole words are stored.
    static constexpr std::size_t room = 4 * max_stored_line + 8;

    // Writes into `out` (room for `room` bytes) what decoding
    // `stored` with the old tables and encoding it with the new codes
    // (encode_line_until_full) gives, and returns its length; -1, with
    // `out` unspecified, when a NUL is decoded, the line ends inside a code
    // or the new line would pass 255 bytes.
    [[nodiscard]] int recode(std::span<const std::uint8_t> stored, std::uint8_t* out) const;

    // States between bytes, as LineDecoder's.
    static constexpr std::size_t state_count = 3 + 16;

private:
    static constexpr std::uint8_t fail = 0xFF;
    struct Step {
        std::uint8_t byte = 0;
        std::uint8_t next = fail;
    };
    std::array<std::array<Step, 256>, state_count> steps_{};
    // The general way: the new codes' bits of the characters a byte
    // completes, how many bits, and the next state (fail: the full way).
    struct Codes {
        std::uint32_t bits = 0;
        std::uint8_t bit_count = 0;
        std::uint8_t next = fail;
    };
    std::array<std::array<Codes, 256>, state_count> codes_{};
    [[nodiscard]] int repack(std::span<const std::uint8_t> stored, std::uint8_t* out) const;
    // The general way without a chain of lookups, for lines without
    // literals: outside them the state before a byte follows from the byte
    // before it alone (guess_, the state after a byte from a code's start),
    // and guessed_[g * 256 + b] holds b's codes in guessed state g, marked
    // sure when b leads there to the state guessed from b, with no NUL.
    struct Guessed {
        std::uint32_t bits = 0;
        std::uint8_t bit_count = 0;
        std::uint8_t sure = 0;
    };
    std::array<std::uint8_t, 256> guess_{};
    std::array<Guessed, 2 * 256> guessed_{};
    [[nodiscard]] int repack_guessed(std::span<const std::uint8_t> stored, std::uint8_t* out) const;
};

} // namespace kiv
