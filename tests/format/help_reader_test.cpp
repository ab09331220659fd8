// The reader over files built with the record encoders: sound files read
// back as built; truncated, damaged and foreign files give error values and
// never a read outside the data (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "format/help_reader.hpp"
#include "format/help_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Counts the characters of all the lines and builds the nibble tables from the totals. The image
// that stores the lines must carry these same tables, since the reader decodes with what it finds
// in the file.
NibbleTables tables_for(const std::vector<std::string>& lines) {
    CharCounts counts{};
    for (const auto& l : lines) {
        count_line(counts, l);
    }
    return build_tables(counts);
}

// Encodes a graphics line with one picture and the given caption. The reader hands the caption
// back as the line's text, which is why the tests can tell these lines apart by it.
Bytes graphics_line(std::string_view caption) {
    GraphicsLine g;
    GraphicsPicture p;
    p.video_mode = 16;
    p.set_name("SHOT.PCX");
    g.pictures = {p};
    g.caption = caption;
    return g.encode();
}

// Five keywords over three blocks: synonyms, an embedded keyword, an empty
// block and a graphics entry, with every kind of line.
HelpFileImage sample_image() {
    // The last literal is split after \x02 because a hex escape takes in every hex digit that
    // follows: written in one piece, the b of bold would join it and make the single character
    // 0x2B.
    const std::vector<std::string> text{"Hello world", "second line of text",
                                        "Zebra \x02"
                                        "bold\x02"};
    HelpFileImage image;
    // The tables are set before the code map is made from them, and every text line is packed with
    // that one map. Lines packed with another map would not decode to the same text.
    image.tables = tables_for(text);
    const CodeMap codes = make_code_map(image.tables);
    image.blocks.resize(3);
    image.blocks[0].lines = {store_text_line(text[0], codes), store_notes_line("my note"), graphics_line("A caption"),
                             store_text_line("", codes), store_text_line(text[1], codes)};
    image.blocks[1].lines = {};
    image.blocks[2].lines = {store_text_line(text[2], codes), graphics_line("")};
    image.keywords = {{"print", 0, 0, false},
                      {"PRINTF", 0, 0, false},
                      {"embedded", 0, 3, false},
                      {"zero", 1, 0, false},
                      {"-alpha", 2, 0, true}};
    // The tests address entries by their sorted place: 0 is -alpha, 1 embedded, 2 print, 3 PRINTF
    // and 4 zero. The leading hyphen and the case of letters do not count here, so -alpha sorts as
    // alpha.
    sort_keywords(image.keywords);
    image.title = "My title";
    image.max_keyword_length = 60;
    return image;
}

TEST(HelpReader, ReadsBackWhatWasBuilt) {
    const HelpFileImage image = sample_image();
    HelpReader r;
    ASSERT_EQ(r.open_bytes(build_help_file(image)), FormatError::none);
    ASSERT_EQ(r.keyword_count(), 5);

    std::vector<std::string> keywords;
    for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
        std::string k;
        ASSERT_EQ(r.read_keyword(i, k), FormatError::none);
        keywords.push_back(k);
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"-alpha", "embedded", "print", "PRINTF", "zero"}));

    TitleBlock title;
    ASSERT_EQ(r.read_title_block(title), FormatError::none);
    EXPECT_EQ(title.title_text(), "My title");
    EXPECT_EQ(title.keyword_width(), 60u);

    KeywordEntry entry;
    ASSERT_EQ(r.read_entry(1, entry), FormatError::none); // embedded
    EXPECT_EQ(entry.start_line, 3);
    // The count is that of the whole block, not of the lines from the start line on: embedded
    // starts at 3 and still reports 5.
    EXPECT_EQ(entry.line_count(), 5);
    TextBlock block;
    ASSERT_EQ(r.open_block(entry, block), FormatError::none);
    ASSERT_EQ(block.line_count(), 5u);
    struct Expected {
        LineKind kind;
        std::string text;
    };
    const Expected lines[] = {{LineKind::text, "Hello world"},
                              {LineKind::notes, "my note"},
                              {LineKind::graphics, "A caption"},
                              {LineKind::text, ""},
                              {LineKind::text, "second line of text"}};
    for (std::size_t i = 0; i < 5; ++i) {
        HelpLine line;
        ASSERT_EQ(r.read_line(block, i, line), FormatError::none) << i;
        EXPECT_EQ(line.kind, lines[i].kind) << i;
        EXPECT_EQ(line.text, lines[i].text) << i;
    }
    HelpLine line;
    // Valid line numbers run from 0 to 4, so 5 is the first one past the end and is answered with
    // an error value.
    EXPECT_EQ(r.read_line(block, 5, line), FormatError::bad_line);

    KeywordEntry first;
    ASSERT_EQ(r.read_entry(0, first), FormatError::none);
    EXPECT_TRUE(first.graphics());
    KeywordEntry synonym;
    ASSERT_EQ(r.read_entry(2, synonym), FormatError::none);
    // Synonyms are separate index entries with the same text pointer; the block itself is stored
    // once.
    EXPECT_EQ(synonym.text_pointer, entry.text_pointer);

    KeywordEntry empty;
    ASSERT_EQ(r.read_entry(4, empty), FormatError::none);
    ASSERT_EQ(r.open_block(empty, block), FormatError::none);
    EXPECT_EQ(block.line_count(), 0u);
    // A block's lines are stored before its directory. With no lines there is nothing in between,
    // so the offset of the first line is that of the directory.
    EXPECT_EQ(block.directory.first_line_offset, empty.text_pointer); // points at itself

    EXPECT_EQ(r.read_entry(5, entry), FormatError::no_entry);
    EXPECT_EQ(r.read_entry(-1, entry), FormatError::no_entry);
}

TEST(HelpReader, SingleEntryOfNoLines) {
    HelpFileImage image;
    image.blocks.resize(1);
    image.keywords = {{"only", 0, 0, false}};
    const Bytes bytes = build_help_file(image);
    // The sum is 102 bytes, of which the keyword record takes 6: a length byte, the four letters
    // and a NUL. The exact size means that nothing extra may be stored for the empty block.
    EXPECT_EQ(bytes.size(), 80u + 4 + 14 + 4);
    HelpReader r;
    ASSERT_EQ(r.open_bytes(bytes), FormatError::none);
    KeywordEntry e;
    ASSERT_EQ(r.read_entry(0, e), FormatError::none);
    TextBlock block;
    ASSERT_EQ(r.open_block(e, block), FormatError::none);
    EXPECT_EQ(block.line_count(), 0u);
    TitleBlock title;
    ASSERT_EQ(r.read_title_block(title), FormatError::none);
    EXPECT_EQ(title.title_text(), "");
    // The image sets neither a title nor a longest keyword, so an empty title and a width of 41
    // are what a file built from the defaults must give.
    EXPECT_EQ(title.keyword_width(), 41u);
}

TEST(HelpReader, VariantAndMagic) {
    const Bytes sound = build_help_file(sample_image());
    struct Case {
        std::uint8_t byte0;
        std::uint8_t byte1;
        std::string_view accepted;
        FormatError expected;
    };
    // The first byte is held against the accepted variants, and any_variant lifts only that check:
    // a lower-case k in the second byte is refused even then.
    const Case cases[] = {
        {'0', 'K', general_variants, FormatError::none}, {'!', 'K', general_variants, FormatError::none},
        {' ', 'K', general_variants, FormatError::none}, {'X', 'K', general_variants, FormatError::bad_variant},
        {'X', 'K', any_variant, FormatError::none},      {' ', 'K', "0!", FormatError::bad_variant},
        {'!', 'K', "0", FormatError::bad_variant},       {'0', 'k', general_variants, FormatError::bad_magic},
        {'0', 'k', any_variant, FormatError::bad_magic},
    };
    for (const auto& c : cases) {
        Bytes b = sound;
        b[0] = c.byte0;
        b[1] = c.byte1;
        HelpReader r;
        EXPECT_EQ(r.open_bytes(b, c.accepted), c.expected) << c.byte0 << c.byte1;
        // A refused file must leave the reader closed, so is_open has to agree with the result of
        // open_bytes in every row.
        EXPECT_EQ(r.is_open(), c.expected == FormatError::none);
    }
}

// Reads everything a tool may read; the first error, or none.
FormatError walk(HelpReader& r) {
    FormatError first = FormatError::none;
    // Only the first error is kept, while the walk goes on, so later reads are still exercised on
    // a damaged file.
    auto note = [&](FormatError e) {
        if (first == FormatError::none) {
            first = e;
        }
    };
    TitleBlock title;
    note(r.read_title_block(title));
    for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
        KeywordEntry e;
        FormatError err = r.read_entry(i, e);
        if (err != FormatError::none) {
            note(err);
            // Without a valid entry there is no offset to follow, so the walk goes to the next
            // index place; a block that does not open is passed over in the same way.
            continue;
        }
        std::string k;
        note(r.read_keyword(e, k));
        TextBlock block;
        err = r.open_block(e, block);
        if (err != FormatError::none) {
            note(err);
            continue;
        }
        for (std::size_t j = 0; j < block.line_count(); ++j) {
            HelpLine line;
            note(r.read_line(block, j, line));
        }
    }
    return first;
}

TEST(HelpReader, EveryTruncationIsNoticed) {
    const Bytes sound = build_help_file(sample_image());
    for (std::size_t size = 0; size < sound.size(); ++size) {
        HelpReader r;
        const FormatError opened =
            r.open_bytes(Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(size)));
        if (opened != FormatError::none) {
            // Opening checks no further than the index, which ends at 38 + 12 * 5 = 98 for five
            // keywords. A file cut at 98 bytes or later must therefore open, and the damage has to
            // show in the walk.
            EXPECT_LT(size, 38u + 12 * 5) << size;
            continue;
        }
        // The largest size tried is one byte short of the whole file, so even the loss of the
        // final byte must be reported by some read.
        EXPECT_NE(walk(r), FormatError::none) << "truncated at " << size;
    }
}

TEST(HelpReader, SpecificDamage) {
    const Bytes sound = build_help_file(sample_image());
    // Each call changes a fresh copy of the sound file, so the damage of one check does not carry
    // over into the next.
    auto damaged = [&](auto change) {
        Bytes b = sound;
        change(b);
        return b;
    };
    // Stores the value low byte first, as the file does: 1000, or 0x3E8, becomes E8 03 00 00.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    HelpReader r;
    // A count larger than the file, and a negative one.
    EXPECT_EQ(r.open_bytes(damaged([&](Bytes& b) { put32(b, 4, 1000); })), FormatError::bad_count);
    // As a signed 32-bit count these four bytes are -1. The 1000 tried before would need an index
    // of 12,000 bytes, more than the sample holds.
    EXPECT_EQ(r.open_bytes(damaged([&](Bytes& b) { put32(b, 4, 0xFFFFFFFF); })), FormatError::bad_count);
    EXPECT_EQ(r.open_bytes(Bytes{'0', 'K'}), FormatError::bad_magic);
    // Four correct letters pass the magic check, so the missing rest is reported as a short
    // header; two letters alone do not get that far.
    EXPECT_EQ(r.open_bytes(Bytes{'0', 'K', 'I', 'V', 0}), FormatError::short_header);

    std::string k;
    KeywordEntry e;
    // A keyword offset past the end; a length byte running past the end;
    // a length byte of 0; a record whose last byte is not NUL.
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) { put32(b, 38, 0x7FFFFFF0); })), FormatError::none);
    // Opening accepted the bad offset, so it is the read that must check a keyword's offset
    // against the file size.
    EXPECT_EQ(r.read_keyword(0, k), FormatError::bad_keyword);
    ASSERT_EQ(r.read_entry(0, e), FormatError::none);
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) {
        // Three bytes are left from this offset on, the length byte among them, while the length
        // claims 50 more.
        put32(b, 38, static_cast<std::uint32_t>(b.size() - 3));
        b[b.size() - 3] = 50;
    })),
              FormatError::none);
    EXPECT_EQ(r.read_keyword(0, k), FormatError::bad_keyword);
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) { b[38 + 12 * 5] = 0; })), FormatError::none);
    EXPECT_EQ(r.read_keyword(0, k), FormatError::bad_keyword);
    // Offset 98 holds the length byte of the first keyword, 7 for the six letters of -alpha and
    // the NUL. With 3 in its place the record would end on the l, which is not a NUL.
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) { b[38 + 12 * 5] = 3; })), FormatError::none);
    EXPECT_EQ(r.read_keyword(0, k), FormatError::bad_keyword);
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) { b[38 + 12 * 5] = 200; })), FormatError::none);
    EXPECT_EQ(r.read_keyword(0, k), FormatError::bad_keyword);

    // A text pointer past the end, and a directory whose lines would run
    // over it.
    TextBlock block;
    // The text pointer stands 4 bytes into an index entry. Set to the size less 2, it leaves two
    // bytes, fewer than the four of a directory's head.
    ASSERT_EQ(r.open_bytes(damaged([&](Bytes& b) { put32(b, 38 + 4, static_cast<std::uint32_t>(b.size() - 2)); })),
              FormatError::none);
    ASSERT_EQ(r.read_entry(0, e), FormatError::none);
    EXPECT_EQ(r.open_block(e, block), FormatError::bad_directory);
    ASSERT_EQ(r.open_bytes(sound), FormatError::none);
    ASSERT_EQ(r.read_entry(0, e), FormatError::none);
    // Opening the block in the sound file first shows that the entry is good, so the later refusal
    // can come only from the changed length.
    ASSERT_EQ(r.open_block(e, block), FormatError::none);
    Bytes b = sound;
    b[e.text_pointer + 4] = 0xFF; // first line claims 255 bytes
    ASSERT_EQ(r.open_bytes(b), FormatError::none);
    // The entry is a plain value read from the sound file. It still fits after the damaged bytes
    // are opened, because the index was not touched.
    EXPECT_EQ(r.open_block(e, block), FormatError::bad_directory);
    // A line word claiming more lines than the file holds.
    EXPECT_EQ(r.open_bytes(sound), FormatError::none);
    // The count is changed in the entry and not in the file, so open_block must check the entry it
    // is handed and cannot rely on the index having been checked at opening.
    e.line_word = 1500;
    EXPECT_EQ(r.open_block(e, block), FormatError::bad_directory);
}

TEST(HelpReader, LongBlocksShowTheirFirst1200Lines) {
    HelpFileImage image;
    image.tables = tables_for({"x"});
    image.blocks.resize(1);
    image.blocks[0].lines.assign(1500, store_text_line("x", make_code_map(image.tables)));
    image.keywords = {{"long", 0, 0, false}};
    HelpReader r;
    ASSERT_EQ(r.open_bytes(build_help_file(image)), FormatError::none);
    KeywordEntry e;
    ASSERT_EQ(r.read_entry(0, e), FormatError::none);
    EXPECT_EQ(e.line_count(), 1500);
    TextBlock block;
    ASSERT_EQ(r.open_block(e, block), FormatError::none);
    EXPECT_EQ(block.line_count(), 1200u);
    EXPECT_EQ(block.declared_lines, 1500);
    HelpLine line;
    ASSERT_EQ(r.read_line(block, 1199, line), FormatError::none);
    EXPECT_EQ(line.text, "x");
}

// Everything a reader hands back from a damaged file, held to the bytes of
// that file: a record it accepts lies inside the file and says what those
// bytes say; what it cannot vouch for it refuses.
void expect_values_inside(HelpReader& r, const Bytes& file) {
    // Offsets are 64 bits wide here, so a 32-bit pointer from a damaged file plus a size cannot
    // wrap round and pass the comparison.
    const auto at = [&](std::uint64_t offset, std::size_t n) {
        EXPECT_LE(offset + n, file.size());
        return std::span<const std::uint8_t>(file).subspan(static_cast<std::size_t>(offset), n);
    };
    ASSERT_GE(r.keyword_count(), 0);
    ASSERT_LE(index_base + keyword_entry_size * std::uint64_t(r.keyword_count()), file.size());
    TitleBlock title;
    if (r.read_title_block(title) == FormatError::none) {
        std::uint64_t e = 0;
        ASSERT_EQ(r.find_title_offset(e), FormatError::none);
        // Both sides pass through the same encoder, so the comparison is between stored records
        // and not between objects in memory.
        EXPECT_EQ(title.encode(), TitleBlock::decode(at(e, title_block_size).first<title_block_size>()).encode());
    }
    for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
        KeywordEntry entry;
        ASSERT_EQ(r.read_entry(i, entry), FormatError::none) << "an entry of the checked index";
        const std::uint64_t place = index_base + keyword_entry_size * std::uint64_t(i);
        EXPECT_EQ(entry.encode(),
                  KeywordEntry::decode(at(place, keyword_entry_size).first<keyword_entry_size>()).encode());
        std::string keyword;
        if (r.read_keyword(entry, keyword) == FormatError::none) {
            // A record is the length byte, the text and a NUL, two bytes more than the text. For
            // print that is 7 bytes, the first holding 6, since the length counts the NUL.
            const auto record = at(entry.keyword_offset, keyword.size() + 2);
            EXPECT_EQ(record[0], keyword.size() + 1);
            EXPECT_TRUE(std::equal(keyword.begin(), keyword.end(), record.begin() + 1,
                                   [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }));
            EXPECT_EQ(record[keyword.size() + 1], 0);
            EXPECT_LE(keyword.size(), max_keyword_length);
        }
        TextBlock block;
        if (r.open_block(entry, block) != FormatError::none) continue;
        const auto lengths = at(std::uint64_t(entry.text_pointer) + directory_head_size, block.line_count());
        EXPECT_TRUE(std::equal(lengths.begin(), lengths.end(), block.directory.lengths.begin()));
        EXPECT_LE(block.line_offsets.back(), entry.text_pointer) << "lines lie before their directory";
        for (std::size_t j = 0; j < block.line_count(); ++j) {
            HelpLine line;
            const FormatError e = r.read_line(block, j, line);
            // Once open_block has accepted a block, its lines must lie inside the file, so neither
            // of these two errors may occur any more.
            if (e == FormatError::read_failed || e == FormatError::past_end) ADD_FAILURE() << "line " << j;
            // A line whose content is refused still hands back its stored bytes in raw, so those
            // two errors go on to the comparison below.
            if (e != FormatError::none && e != FormatError::bad_line && e != FormatError::bad_special_line) continue;
            const auto stored = at(block.line_offsets[j], block.directory.lengths[j]);
            // With both ends given, equal also compares the lengths, so a raw line that is too
            // short or too long fails as well.
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), line.raw.begin(), line.raw.end()));
            EXPECT_LE(line.text.size(), max_decoded_chars);
        }
    }
}

TEST(HelpReader, RandomDamageIsRefusedOrReadFromInsideTheFile) {
    const Bytes sound = build_help_file(sample_image());
    // The seed is fixed and the generator's sequence is set by the standard, so a round number
    // from a failure message names the same damage on the next run.
    std::mt19937 rng(42);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = sound;
        // One to four bytes are overwritten. A new byte may equal the old one, so a round can
        // leave the file sound, and the checks hold for that case too.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        }
        HelpReader r;
        // Accepting any variant lets a hit on the first byte through, which leaves more damaged
        // files to walk.
        const FormatError e = r.open_bytes(b, any_variant);
        if (e != FormatError::none) {
            EXPECT_FALSE(r.is_open());
            continue;
        }
        ++opened;
        SCOPED_TRACE(round);
        expect_values_inside(r, b);
        // A failed ASSERT in expect_values_inside leaves only that function, so the loop has to
        // look for it and stop here.
        if (HasFatalFailure()) return;
    }
    // Most single hits land in text or keywords, which the header check
    // cannot see: the walk above must have had files to walk.
    EXPECT_GT(opened, 1000);
}

class HelpReaderFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running. With an empty directory path,
    // write would otherwise put its files in the current directory.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // Members are initialised in the order they are declared, so temp_ must stay before dir_,
    // which takes its path from it.
    test::TempDir temp_{"kiv-format"};
    fs::path dir_ = temp_.path();
};

TEST_F(HelpReaderFile, LargeFileThroughTheWindows) {
    // Enough keywords and lines that index, strings and text span many
    // windows of the cache.
    HelpFileImage image;
    std::vector<std::string> keywords;
    for (int i = 0; i < 4000; ++i) {
        // Starting at 100000 gives every number six digits, so the keywords are already in order
        // without a sort, and entry i must be keyword i in the loop below.
        keywords.push_back("keyword" + std::to_string(100000 + i));
    }
    // The tables are built from the keywords alone, yet the second lines also use characters that
    // no keyword has, such as l, i and the space. Those must come back from the file too.
    image.tables = tables_for(keywords);
    const CodeMap codes = make_code_map(image.tables);
    for (int i = 0; i < 4000; ++i) {
        image.blocks.push_back(
            {{store_text_line(keywords[i], codes), store_text_line("line two " + keywords[i], codes)}});
        image.keywords.push_back({keywords[i], static_cast<std::size_t>(i), 0, false});
    }
    const fs::path p = write("big.kiv", build_help_file(image));
    ASSERT_GT(fs::file_size(p), 200u * 1024);
    HelpReader r;
    ASSERT_EQ(r.open(p), FormatError::none);
    ASSERT_EQ(r.keyword_count(), 4000);
    // Each round reads the index, a keyword, a directory and a line, which lie in different parts
    // of the file, so the cache has to move between them again and again.
    for (std::int32_t i = 0; i < 4000; i += 1) {
        KeywordEntry e;
        ASSERT_EQ(r.read_entry(i, e), FormatError::none);
        std::string k;
        ASSERT_EQ(r.read_keyword(e, k), FormatError::none);
        ASSERT_EQ(k, keywords[i]);
        TextBlock block;
        ASSERT_EQ(r.open_block(e, block), FormatError::none);
        HelpLine line;
        ASSERT_EQ(r.read_line(block, 1, line), FormatError::none);
        ASSERT_EQ(line.text, "line two " + keywords[i]);
    }
}

TEST_F(HelpReaderFile, OpenFailuresAndInPlaceWrite) {
    HelpReader r;
    EXPECT_EQ(r.open(dir_ / "missing.kiv"), FormatError::open_failed);
    EXPECT_EQ(r.open(dir_), FormatError::open_failed); // a directory
    const fs::path p = write("t.kiv", build_help_file(sample_image()));
    ASSERT_EQ(r.open(p, general_variants, true), FormatError::none);
    std::uint64_t at = 0;
    ASSERT_EQ(r.find_title_offset(at), FormatError::none);
    TitleBlock before;
    ASSERT_EQ(r.read_title_block(before), FormatError::none); // fills the cache
    // These four bytes replace the first four of My title. The new NUL ends the text after New,
    // and the old i at place 4 stays behind it.
    const Bytes title{'N', 'e', 'w', 0};
    ASSERT_TRUE(r.write_bytes(at, title));
    // Four bytes from the last place would end three past the end of the file, so the write is
    // refused.
    EXPECT_FALSE(r.write_bytes(r.file_size() - 1, title)); // never grows the file
    TitleBlock after;
    // The earlier read left the old title in the cache, so seeing the new one here shows that a
    // write does not leave stale bytes to be read.
    ASSERT_EQ(r.read_title_block(after), FormatError::none);
    EXPECT_EQ(after.title_text(), "New");
    EXPECT_EQ(after.title[4], 'i'); // the rest of the old title stays: "My title"
    r.close();
    // Closing and opening again shows that the change reached the file and was not held only by
    // the reader.
    ASSERT_EQ(r.open(p), FormatError::none);
    ASSERT_EQ(r.read_title_block(after), FormatError::none);
    EXPECT_EQ(after.title_text(), "New");
}

} // namespace
} // namespace kiv
