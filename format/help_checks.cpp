// The help file checks. Nothing read from the file is trusted: each offset
// and length is held to the file's size before the bytes are fetched, and
// records are held to each other (a keyword record to its length byte, a
// directory to the lines in front of it).
#include "format/help_checks.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {

// Checks a help file record by record, with read_inside as the one gate through which bytes are
// fetched. check_header comes first and yields the count that read_index_entry needs; find_title
// goes from the last index entry to its keyword record and on to the title. The record readers
// turn past_end into the error of their own record but pass read_failed on, so damage and a failed
// read stay distinct.
FormatError read_inside(HelpSource& source, std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t size = source.source_size();
    // Subtracting after the first test cannot wrap, while offset plus length could for a huge
    // offset.
    if (offset > size || into.size() > size - offset) return FormatError::past_end;
    if (into.empty()) return FormatError::none;
    return source.read_at(offset, into) ? FormatError::none : FormatError::read_failed;
}

FormatError check_header(HelpSource& source, std::string_view accepted_variants, HelpHeader& out) {
    const std::uint64_t size = source.source_size();
    if (size < 4) return FormatError::bad_magic; // not even the signature is there
    std::array<std::uint8_t, header_size> bytes{};
    // A file of 4 to 37 bytes gets only its signature read, so a wrong magic or variant is
    // reported ahead of short_header.
    if (read_inside(source, 0, std::span(bytes).first(size < header_size ? 4 : header_size)) != FormatError::none) {
        return FormatError::read_failed;
    }
    out = HelpHeader::decode(bytes);
    if (!out.magic_ok()) return FormatError::bad_magic;
    if (!accepted_variants.empty() &&
        accepted_variants.find(static_cast<char>(out.variant)) == std::string_view::npos) {
        return FormatError::bad_variant;
    }
    if (size < header_size) return FormatError::short_header;
    // The sign is tested first because the cast makes -1 a huge number whose product could wrap
    // and pass the size test.
    if (out.keyword_count < 0 ||
        index_base + keyword_entry_size * static_cast<std::uint64_t>(out.keyword_count) > size) {
        return FormatError::bad_count;
    }
    return FormatError::none;
}

FormatError read_index_entry(HelpSource& source, std::int32_t count, std::int32_t i, KeywordEntry& out) {
    if (i < 0 || i >= count) return FormatError::no_entry;
    KeywordEntry::Bytes bytes{};
    const FormatError e = read_inside(source, index_base + keyword_entry_size * static_cast<std::uint64_t>(i), bytes);
    // An accepted header already placed the index inside the file, so running past the end means
    // the count is wrong.
    if (e != FormatError::none) return e == FormatError::past_end ? FormatError::bad_count : e;
    out = KeywordEntry::decode(bytes);
    return FormatError::none;
}

FormatError read_keyword_record(HelpSource& source, std::uint64_t offset, StoredKeyword& out) {
    std::array<std::uint8_t, 1> length{};
    FormatError e = read_inside(source, offset, length);
    if (e != FormatError::none) return e == FormatError::past_end ? FormatError::bad_keyword : e;
    const std::size_t l = length[0];
    // L counts the NUL, so 2 is a one-character keyword; the upper limit also keeps the next read
    // inside out.text.
    if (l < 2 || l > max_keyword_record) return FormatError::bad_keyword;
    e = read_inside(source, offset + 1, std::span(out.text).first(l));
    if (e != FormatError::none) return e == FormatError::past_end ? FormatError::bad_keyword : e;
    const auto text = std::span(out.text).first(l - 1);
    if (out.text[l - 1] != 0 || std::find(text.begin(), text.end(), std::uint8_t{0}) != text.end()) {
        return FormatError::bad_keyword;
    }
    // Set last: after a refusal `text` may be overwritten while `length` is still the old one.
    out.length = static_cast<std::uint8_t>(l);
    return FormatError::none;
}

FormatError find_title(HelpSource& source, std::int32_t count, std::uint64_t& offset) {
    // check_header accepts a count of 0, but then no last record exists to find the title behind.
    if (count < 1) return FormatError::bad_title;
    KeywordEntry last;
    FormatError e = read_index_entry(source, count, count - 1, last);
    if (e != FormatError::none) return e;
    StoredKeyword record;
    e = read_keyword_record(source, last.keyword_offset, record);
    if (e != FormatError::none) return e;
    // One length byte plus L: a record at 100 with L = 3 ends at 104, where the title starts.
    const std::uint64_t next = std::uint64_t{last.keyword_offset} + 1 + record.length;
    if (next + title_block_size > source.source_size()) return FormatError::bad_title;
    offset = next;
    return FormatError::none;
}

FormatError read_line_directory(HelpSource& source, const KeywordEntry& entry, std::span<std::uint8_t> lengths,
                                std::uint32_t& first_line) {
    std::array<std::uint8_t, directory_head_size> head{};
    FormatError e = read_inside(source, entry.text_pointer, head);
    if (e == FormatError::none)
        e = read_inside(source, std::uint64_t{entry.text_pointer} + directory_head_size, lengths);
    if (e != FormatError::none) return e == FormatError::past_end ? FormatError::bad_directory : e;
    first_line = le::get32(head.data());
    // The lines lie in front of their directory; anything else is damage.
    std::uint64_t end = first_line;
    // The 64-bit sum cannot wrap back below the pointer. Lines from 100 with lengths 10 and 20 end
    // at 130, so a directory at 130 passes and one at 129 is refused.
    for (const std::uint8_t l : lengths) end += l;
    return end > entry.text_pointer ? FormatError::bad_directory : FormatError::none;
}

} // namespace kiv
