// Building a whole help file in memory from keywords and stored lines, in
// the writing order every reader relies on: header, sorted index, keyword
// records, title block, then the text blocks each followed by its
// directory. Small files for tests and tools; the compiler and the merge
// stream their large files with the record encoders directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/help_file.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

// Stored forms of the three line kinds.
[[nodiscard]] std::vector<std::uint8_t> store_text_line(std::string_view line, const CodeMap& codes);
[[nodiscard]] std::vector<std::uint8_t> store_notes_line(std::string_view note);

struct BlockImage {
    std::vector<std::vector<std::uint8_t>> lines; // stored lines, each at most 255 bytes
};

struct KeywordImage {
    std::string keyword;
    std::size_t block = 0;        // index into HelpFileImage::blocks
    std::uint16_t start_line = 0; // embedded keywords: the line they stood at
    bool graphics = false;        // line word bit 15
};

struct HelpFileImage {
    std::uint8_t variant = variant_full;
    NibbleTables tables;
    std::vector<KeywordImage> keywords;  // in index order (the caller sorts)
    std::vector<BlockImage> blocks;      // in text order
    std::string title;                   // at most 39 characters
    std::uint8_t max_keyword_length = 0; // 0 for 41
};

// Sorts keywords by compare_keywords, keeping the order of equal ones.
void sort_keywords(std::vector<KeywordImage>& keywords);

// The file's bytes. Each entry's line word is its block's number of lines
// (with the graphics flag); the compiler's cut to 1200 is the caller's.
[[nodiscard]] std::vector<std::uint8_t> build_help_file(const HelpFileImage& image);

} // namespace kiv
