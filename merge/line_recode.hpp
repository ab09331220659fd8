// The merge's work on text lines: decoding with an input's tables into a
// character buffer, and encoding with the new tables by the merge's
// stopping rule. Both give exactly what decode_line and
// encode_line_until_full give; they take the common cases faster, since
// the merge decodes every line of both inputs, most of them twice.
#pragma once

#include "format/nibble_code.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// Room for the characters of any stored line: two per byte.
inline constexpr std::size_t max_decoded_chars = 2 * max_stored_line;

// Decodes a stored text line into `out` (max_decoded_chars of room) and
// returns the number of characters: those decode_line gives, up to a
// decoded NUL or an incomplete final code; a final lone 0xF is padding.
[[nodiscard]] std::size_t decode_text(std::span<const std::uint8_t> stored,
                                      const NibbleTables& tables, char* out);

// encode_line_until_full, with the lines that fit whole packed a word at a time.
[[nodiscard]] EncodedLine encode_text(std::string_view line, const CodeMap& codes);

} // namespace kiv
