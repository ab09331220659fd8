// Re-encoding a stored text line from an input's tables to the merge's
// new ones without decoding it. When every code of a line keeps its
// length (a one-nibble character stays one nibble, a table B character
// stays table B, a literal stays a literal), the new line is the old one
// with each nibble replaced, byte for byte, at one table lookup a byte.
// Lines where that does not hold answer false and take the full way.
#pragma once

#include "format/nibble_code.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

class LineRecoder {
public:
    LineRecoder(const NibbleTables& old_tables, const CodeMap& new_codes);

    // Writes into `out` (room for stored.size() bytes) what decoding
    // `stored` with the old tables and encoding it with the new codes
    // (encode_line_until_full) gives, and returns true; false, with `out`
    // unspecified, when a code changes length, a NUL is decoded or the line
    // ends inside a code.
    [[nodiscard]] bool recode(std::span<const std::uint8_t> stored, std::uint8_t* out) const;

    // States between bytes, as LineDecoder's.
    static constexpr std::size_t state_count = 3 + 16;

private:
    static constexpr std::uint8_t fail = 0xFF;
    struct Step {
        std::uint8_t byte = 0;
        std::uint8_t next = fail;
    };
    std::array<std::array<Step, 256>, state_count> steps_{};
};

} // namespace kiv
