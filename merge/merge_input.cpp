// Reading an input's entries for the merge, every read checked.
#include "merge/merge_input.hpp"

#include <algorithm>

namespace kiv {

// Takes the entry from the caller or the reader, then fetches its keyword record in two steps,
// since the length byte tells how much to ask for.
FormatError MergeInput::read_current(std::int32_t i, const KeywordEntry* known) {
    if (known != nullptr) entry = *known;
    else if (auto e = reader.read_entry(i, entry); e != FormatError::none) return e;
    if (entry.line_count() > max_block_lines) return FormatError::too_many_lines;
    const std::uint8_t* bytes = nullptr;
    if (records.get(reader, entry.keyword_offset, 1, bytes) != FormatError::none) return FormatError::bad_keyword;
    const std::size_t length = bytes[0];
    // L = 77 just fits, filling all 78 bytes with its length byte; L = 2 is one character and the
    // NUL.
    if (length < 2 || length + 1 > keyword_buffer_size) return FormatError::bad_keyword;
    if (records.get(reader, entry.keyword_offset, length + 1, bytes) != FormatError::none)
        return FormatError::bad_keyword;
    // A refusal before this copy leaves the new entry beside the previous record.
    std::copy_n(bytes, length + 1, record.begin());
    records.done_before(std::uint64_t(entry.keyword_offset) + length + 1);
    if (record[length] != 0) return FormatError::bad_keyword;
    return FormatError::none;
}

} // namespace kiv
