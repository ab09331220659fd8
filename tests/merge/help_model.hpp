// Help files as plain values for the merge tests: a model of keywords and
// blocks written with the format library's builder, and the reverse, a
// whole help file read back into entries with their lines, so that inputs
// and output compare entry by entry.
#pragma once

#include "format/help_file.hpp"
#include "format/help_reader.hpp"
#include "format/help_writer.hpp"
#include "tests/support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace merge_test {

namespace fs = std::filesystem;

// A line as a reader sees it: text lines decoded, special lines verbatim.
struct Line {
    kiv::LineKind kind = kiv::LineKind::text;
    std::string text;              // decoded text line
    std::vector<std::uint8_t> raw; // graphics and notes lines as stored
    bool operator==(const Line&) const = default;
};

inline Line text(std::string s) {
    return {kiv::LineKind::text, std::move(s), {}};
}
inline Line notes(std::string note) {
    return {kiv::LineKind::notes, {}, kiv::store_notes_line(note)};
}
inline Line graphics(std::string name, std::uint8_t mode, std::string caption) {
    kiv::GraphicsLine g;
    kiv::GraphicsPicture p;
    p.video_mode = mode;
    p.set_name(name);
    g.pictures.push_back(p);
    g.caption = std::move(caption);
    return {kiv::LineKind::graphics, {}, g.encode()};
}

struct ModelKeyword {
    std::string keyword;
    std::size_t block = 0;
    std::uint16_t start_line = 0;
    bool graphics = false;
};

struct Model {
    std::uint8_t variant = '0';
    std::string title;
    std::uint8_t max_keyword_length = 0;
    std::vector<ModelKeyword> keywords; // any order; sorted when built
    std::vector<std::vector<Line>> blocks;
};

// Builds the file: tables from the text lines' counts, stable keyword sort.
inline std::vector<std::uint8_t> build(const Model& m) {
    kiv::CharCounts counts{};
    for (const auto& b : m.blocks)
        for (const auto& l : b)
            if (l.kind == kiv::LineKind::text) kiv::count_line(counts, l.text);
    kiv::HelpFileImage image;
    image.variant = m.variant;
    image.tables = kiv::build_tables(counts);
    const kiv::CodeMap codes = kiv::make_code_map(image.tables);
    for (const auto& b : m.blocks) {
        kiv::BlockImage block;
        for (const auto& l : b)
            block.lines.push_back(l.kind == kiv::LineKind::text ? kiv::store_text_line(l.text, codes) : l.raw);
        image.blocks.push_back(std::move(block));
    }
    for (const auto& k : m.keywords) image.keywords.push_back({k.keyword, k.block, k.start_line, k.graphics});
    kiv::sort_keywords(image.keywords);
    image.title = m.title;
    image.max_keyword_length = m.max_keyword_length;
    return kiv::build_help_file(image);
}

using kiv::test::read_bytes;
using kiv::test::read_text;
using kiv::test::write_bytes;

// One entry of a file as read back.
struct ReadEntry {
    std::string keyword;
    std::uint32_t text_pointer = 0;
    std::uint16_t line_word = 0;
    std::uint16_t start_line = 0;
    std::vector<Line> lines;
};

struct ReadFile {
    kiv::HelpHeader header;
    kiv::TitleBlock title;
    std::vector<ReadEntry> entries;
};

// Reads a whole help file; a failure is a test failure.
inline ReadFile read_help(const fs::path& p) {
    ReadFile out;
    kiv::HelpReader r;
    EXPECT_EQ(r.open(p), kiv::FormatError::none) << p;
    if (!r.is_open()) return out;
    out.header = r.header();
    EXPECT_EQ(r.read_title_block(out.title), kiv::FormatError::none);
    for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
        kiv::KeywordEntry e;
        EXPECT_EQ(r.read_entry(i, e), kiv::FormatError::none);
        ReadEntry re;
        EXPECT_EQ(r.read_keyword(e, re.keyword), kiv::FormatError::none);
        re.text_pointer = e.text_pointer;
        re.line_word = e.line_word;
        re.start_line = e.start_line;
        kiv::TextBlock block;
        EXPECT_EQ(r.open_block(e, block), kiv::FormatError::none);
        for (std::size_t j = 0; j < block.line_count(); ++j) {
            std::vector<std::uint8_t> raw;
            EXPECT_EQ(r.read_raw_line(block, j, raw), kiv::FormatError::none);
            Line l;
            l.kind = kiv::line_kind(raw);
            if (l.kind == kiv::LineKind::text)
                EXPECT_EQ(kiv::decode_line(raw, r.tables(), l.text), kiv::DecodeStatus::ok);
            else l.raw = raw;
            re.lines.push_back(std::move(l));
        }
        out.entries.push_back(std::move(re));
    }
    return out;
}

} // namespace merge_test
