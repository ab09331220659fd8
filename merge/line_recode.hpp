// The merge's encoding of text lines with the new tables by the merge's
// stopping rule: exactly what encode_line_until_full gives, by a table
// built once per merge, since the merge encodes every line once.
#pragma once

#include "format/nibble_code.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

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
