// Reading an input's entries for the merge, every read checked.
#include "merge/merge_input.hpp"

namespace kiv {

FormatError MergeInput::read_current(std::int32_t i, const KeywordEntry* known) {
    if (known != nullptr)
        entry = *known;
    else if (auto e = reader.read_entry(i, entry); e != FormatError::none)
        return e;
    if (entry.line_count() > max_block_lines) return FormatError::too_many_lines;
    if (auto e = reader.read_bytes(entry.keyword_offset, std::span(record).first(1));
        e != FormatError::none)
        return FormatError::bad_keyword;
    const std::size_t length = record[0];
    if (length < 2 || length + 1 > keyword_buffer_size) return FormatError::bad_keyword;
    if (auto e = reader.read_bytes(std::uint64_t(entry.keyword_offset) + 1,
                                   std::span(record).subspan(1, length));
        e != FormatError::none)
        return FormatError::bad_keyword;
    if (record[length] != 0) return FormatError::bad_keyword;
    return FormatError::none;
}

} // namespace kiv
