// Little-endian encoding of KeywordRecord. The bytes after the keyword's NUL
// are written as zeros so that the temporary file holds nothing stale.
#include "compiler/keyword_record.hpp"

#include "format/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {

// Converts keyword records between the struct and their fixed-size bytes. The three numeric fields
// sit at offsets 0, 4 and 6, which encode, decode and view_record must keep alike. The keyword's
// length isn't stored: both readers recover it through record_keyword from the first NUL.
// set_keyword cuts overlong text and may leave old characters behind its NUL, which is why encode
// copies by keyword_length.
void KeywordRecord::set_keyword(std::string_view text) {
    const std::size_t n = std::min(text.size(), max_keyword_length);
    std::memcpy(keyword.data(), text.data(), n);
    keyword[n] = '\0';
    keyword_length = static_cast<std::uint8_t>(n);
}

void KeywordRecord::encode(std::span<std::uint8_t> bytes) const {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    // A span too short for the head and a NUL stays all zeros.
    if (bytes.size() < keyword_record_head + 1) return;
    le::put32(bytes.data(), state_or_pointer);
    le::put16(bytes.data() + 4, line_word);
    le::put16(bytes.data() + 6, start_line);
    // The byte held back stays zero and ends the keyword; a full-size record still has room for
    // max_keyword_length characters.
    const std::size_t room = bytes.size() - keyword_record_head - 1;
    std::memcpy(bytes.data() + keyword_record_head, keyword.data(), std::min<std::size_t>(keyword_length, room));
}

KeywordRecord KeywordRecord::decode(std::span<const std::uint8_t> bytes) {
    KeywordRecord record;
    // Too short for the head: the result is a default record, with zero fields and an empty
    // keyword.
    if (bytes.size() < keyword_record_head) return record;
    record.state_or_pointer = le::get32(bytes.data());
    record.line_word = le::get16(bytes.data() + 4);
    record.start_line = le::get16(bytes.data() + 6);
    record.set_keyword(record_keyword(bytes));
    return record;
}

std::string_view record_keyword(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= keyword_record_head) return {};
    const char* text = reinterpret_cast<const char*>(bytes.data() + keyword_record_head);
    const std::size_t room = bytes.size() - keyword_record_head;
    // The search is bounded by the span, so without a NUL the keyword is all the remaining bytes.
    const void* nul = std::memchr(text, 0, room);
    return {text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : room};
}

RecordView view_record(std::span<const std::uint8_t> bytes) {
    RecordView record;
    if (bytes.size() < keyword_record_head) return record;
    record.state_or_pointer = le::get32(bytes.data());
    record.line_word = le::get16(bytes.data() + 4);
    record.start_line = le::get16(bytes.data() + 6);
    // The same limit as in set_keyword, so view and decoded copy agree. The view is valid only
    // while `bytes` stays in place and unchanged.
    record.keyword = record_keyword(bytes).substr(0, max_keyword_length);
    return record;
}

} // namespace kiv
