// Writing the sorted keywords: the index entries through the entry stream
// at offset 38, their keyword string records through the string stream
// right behind the index, and the maximum keyword length byte after the
// title area.
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compilation.hpp"
#include "format/collation.hpp"
#include "format/help_file.hpp"

namespace kiv {

// Follows the sorted links from head and fills two streams over the same file in one walk. The
// strings start right behind keyword_count entries, so the list has to reach exactly that many
// records; a head of 0 writes none.
bool write_keywords(Compilation& c, std::int32_t head) {
    Diagnostics& d = c.diagnostics;
    d.output().console("\r\nWriting keywords");
    const auto n = static_cast<std::uint64_t>(c.keyword_count);
    OutputStream entries(c.output, header_size, output_buffer_size);
    OutputStream strings(c.output, header_size + keyword_entry_size * n, output_buffer_size);
    const auto* links = reinterpret_cast<const std::int32_t*>(c.keyword_slots.data());
    std::vector<std::uint8_t> scratch(c.temp.record_size());
    std::string previous;
    bool have_previous = false;

    // The links still carry the sort's run signs, hence std::abs; link 0 ends the list.
    for (std::int32_t p = head; p != 0; p = std::abs(links[p])) {
        const auto bytes = c.temp.record_bytes(static_cast<std::size_t>(p - 1), scratch);
        if (bytes.empty()) {
            d.report(false, Level::fatal_error, "Write error on output file");
            return false;
        }
        const RecordView record = view_record(bytes);
        const std::string_view keyword = record.keyword;
        // Equal keywords are neighbours after the sort, so one comparison with the previous
        // keyword finds them. Three equal ones give two warnings, and their entries are still
        // written.
        if (have_previous && compare_keywords(previous, keyword) == 0) {
            std::string message = "Possible duplicate:[";
            message += previous;
            message += "][";
            message += keyword;
            message += "]";
            d.report(false, Level::warning, message);
        }
        // A copy, because keyword is a view and scratch is handed out again for the next record.
        previous.assign(keyword);
        have_previous = true;

        KeywordEntry entry;
        // Taken before the string goes out. A five-character keyword stores the count 6, its bytes
        // and a NUL, so the next entry's offset is 7 higher.
        entry.keyword_offset = static_cast<std::uint32_t>(strings.offset());
        entry.text_pointer = record.state_or_pointer;
        const std::uint16_t lines = record.line_count() < max_block_lines ? record.line_count() : max_block_lines;
        entry.line_word = static_cast<std::uint16_t>((record.line_word & graphics_flag) | lines);
        entry.start_line = record.start_line;
        (void)entries.put(entry.encode());
        (void)strings.put_byte(static_cast<std::uint8_t>(keyword.size() + 1));
        (void)strings.put(std::span(reinterpret_cast<const std::uint8_t*>(keyword.data()), keyword.size()));
        (void)strings.put_byte(0);
    }
    if (!entries.flush() || !strings.flush()) {
        d.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    // Set only after both flushes succeed; write_max_keyword_length finds its place from it.
    c.strings_end = strings.offset();
    return true;
}

// Must follow write_keywords, which sets strings_end. In compatibility mode or at the default
// length nothing is written, and that counts as success.
bool write_max_keyword_length(Compilation& c) {
    if (c.settings.compatibility || c.settings.max_keyword_length == Settings::default_keyword_length) return true;
    const auto byte = static_cast<std::uint8_t>(c.settings.max_keyword_length);
    if (!c.output.write_at(c.strings_end + title_area_size, std::span(&byte, 1))) {
        c.diagnostics.report(false, Level::fatal_error, "Write error on output file");
        return false;
    }
    return true;
}

} // namespace kiv
