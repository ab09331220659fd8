// Fuzz target for the help file reader: any bytes, opened as a help file
// and walked as the utilities and the merge walk it (title, every entry,
// keyword, directory and line), and decoded as a single text line.
#include "format/help_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    kiv::NibbleTables tables;
    for (std::size_t i = 0; i < kiv::nibble_table_size; ++i) {
        tables.table_a[i] = static_cast<std::uint8_t>(' ' + i);
        tables.table_b[i] = static_cast<std::uint8_t>('a' + i);
    }
    std::string text;
    (void)kiv::decode_line(bytes.first(size < 255 ? size : 255), tables, text);
    if (text.size() > 510) std::abort();

    kiv::HelpReader reader;
    if (reader.open_bytes(std::vector<std::uint8_t>(data, data + size), kiv::any_variant) != kiv::FormatError::none) {
        return 0;
    }
    kiv::TitleBlock title;
    (void)reader.read_title_block(title);
    const std::int32_t n = reader.keyword_count() < 2000 ? reader.keyword_count() : 2000;
    std::uint64_t offset = kiv::index_base + kiv::keyword_entry_size * static_cast<std::uint64_t>(reader.keyword_count());
    for (std::int32_t i = 0; i < n; ++i) {
        std::string keyword;
        if (reader.read_keyword_at(offset, keyword, &offset) != kiv::FormatError::none) break;
        if (keyword.size() > kiv::max_keyword_length) std::abort();
    }
    for (std::int32_t i = 0; i < n; ++i) {
        kiv::KeywordEntry entry;
        if (reader.read_entry(i, entry) != kiv::FormatError::none) std::abort(); // validated index
        std::string keyword;
        (void)reader.read_keyword(entry, keyword);
        kiv::TextBlock block;
        if (reader.open_block(entry, block) != kiv::FormatError::none) continue;
        for (std::size_t j = 0; j < block.line_count(); ++j) {
            kiv::HelpLine line;
            (void)reader.read_line(block, j, line);
            if (line.raw.size() > 255) std::abort();
        }
    }
    return 0;
}
