// The WordPerfect 5.0 document prefix, which the driver checks before the
// first pass: a 5.0 document opens with 16 bytes that name the product and
// file type and give the offset where the document text begins.
#pragma once

#include <cstdint>

#include "compiler/source_stream.hpp"

namespace kiv {

inline constexpr std::size_t wordperfect_prefix_size = 16;

// Reads the prefix at the start of `source`. True when it is that of an
// unencrypted WordPerfect document; then `text_offset` is where the
// document text begins. Leaves the source at its start.
[[nodiscard]] bool check_wordperfect_prefix(SourceStream& source, std::int64_t& text_offset);

} // namespace kiv
