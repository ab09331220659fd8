// The in-memory help file builder: lays out header, index, keyword records,
// title block and text blocks in the order readers rely on, computing every
// pointer from the sizes, so tests can build sound files and then damage
// them on purpose.
#include "format/help_writer.hpp"

#include <algorithm>

#include "format/collation.hpp"

namespace kiv {

// Builds a complete help file as one byte vector, and makes the stored text and notes lines that
// go into its blocks. Callers prepare the lines and sort the keywords first, since build_help_file
// writes both in the order given. It appends each part at the end, so the vector's size is the
// next file offset, and fills the reserved index last, once the offsets are known.
std::vector<std::uint8_t> store_text_line(std::string_view line, const CodeMap& codes) {
    const EncodedLine encoded = encode_line(line, codes);
    const auto stored = encoded.stored();
    return {stored.begin(), stored.end()};
}

std::vector<std::uint8_t> store_notes_line(std::string_view note) {
    NotesLine n;
    n.set_note(note);
    const auto bytes = n.encode();
    return {bytes.begin(), bytes.end()};
}

// Keywords name their block by index, so reordering them leaves their links to the text intact.
void sort_keywords(std::vector<KeywordImage>& keywords) {
    std::stable_sort(keywords.begin(), keywords.end(), [](const KeywordImage& a, const KeywordImage& b) {
        return compare_keywords(a.keyword, b.keyword) < 0;
    });
}

namespace {

// The bytes must not be a view into out itself, since inserting may move its storage.
void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::vector<std::uint8_t> build_help_file(const HelpFileImage& image) {
    const std::size_t n = image.keywords.size();
    HelpHeader header;
    header.variant = image.variant;
    header.keyword_count = static_cast<std::int32_t>(n);
    header.tables = image.tables;

    std::vector<std::uint8_t> out;
    append(out, header.encode());
    // With the single keyword GOTO, its record lands at 38 + 12 = 50, the title block at 56 and
    // the text at 98.
    out.resize(index_base + keyword_entry_size * n); // entries are filled in below

    std::vector<std::uint32_t> keyword_offsets;
    for (const auto& k : image.keywords) {
        keyword_offsets.push_back(static_cast<std::uint32_t>(out.size()));
        append(out, encode_keyword_record(k.keyword));
    }

    TitleBlock title;
    // Copying at most 39 characters into the zeroed 40-byte area leaves a NUL at the end.
    const std::size_t t = std::min(image.title.size(), max_title_chars);
    std::copy(image.title.begin(), image.title.begin() + static_cast<std::ptrdiff_t>(t), title.title.begin());
    title.max_keyword_length = image.max_keyword_length;
    append(out, title.encode());

    std::vector<std::uint32_t> directories;
    for (const auto& block : image.blocks) {
        LineDirectory directory;
        directory.first_line_offset = static_cast<std::uint32_t>(out.size());
        for (const auto& line : block.lines) {
            append(out, line);
            directory.lengths.push_back(static_cast<std::uint8_t>(line.size()));
        }
        // The directory starts where the lines stop. Lines of 10 and 20 bytes from 98 put it at
        // 128 and, after its 4 + 2 bytes, the next block at 134.
        directories.push_back(static_cast<std::uint32_t>(out.size()));
        append(out, directory.encode());
    }

    for (std::size_t i = 0; i < n; ++i) {
        const auto& k = image.keywords[i];
        KeywordEntry entry;
        entry.keyword_offset = keyword_offsets[i];
        // A block index out of range leaves the text pointer and line count at 0.
        if (k.block < image.blocks.size()) {
            entry.text_pointer = directories[k.block];
            entry.line_word = static_cast<std::uint16_t>(image.blocks[k.block].lines.size() & line_count_mask);
        }
        if (k.graphics) {
            // The mask above kept bit 15 clear for this flag: 5 lines with graphics give 0x8005.
            entry.line_word = static_cast<std::uint16_t>(entry.line_word | graphics_flag);
        }
        entry.start_line = k.start_line;
        const auto bytes = entry.encode();
        std::copy(bytes.begin(), bytes.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(index_base + keyword_entry_size * i));
    }
    return out;
}

} // namespace kiv
