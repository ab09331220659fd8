// The fixed records encode to the documented byte layout and back, and the
// variable ones (graphics, notes, keyword records) keep their limits.
#include <gtest/gtest.h>

#include <vector>

#include "format/help_file.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Numbers are stored low byte first, so 0x01020304 becomes 4, 3, 2, 1 at offsets 4 to 7. Table A
// fills offsets 8 to 22 and table B 23 to 37, 15 bytes each; checking both ends of each run
// catches a shift or a swap.
TEST(Records, HeaderLayout) {
    HelpHeader h;
    h.variant = '!';
    h.keyword_count = 0x01020304;
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        h.tables.table_a[i] = static_cast<std::uint8_t>('a' + i);
        h.tables.table_b[i] = static_cast<std::uint8_t>('A' + i);
    }
    const auto b = h.encode();
    EXPECT_EQ(b[0], '!');
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 4), (Bytes{'K', 'I', 'V'}));
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(b[8], 'a');
    EXPECT_EQ(b[22], 'o');
    EXPECT_EQ(b[23], 'A');
    EXPECT_EQ(b[37], 'O');
    const HelpHeader back = HelpHeader::decode(b);
    EXPECT_EQ(back.keyword_count, h.keyword_count);
    EXPECT_EQ(back.tables.table_b, h.tables.table_b);
    EXPECT_TRUE(back.magic_ok());
}

TEST(Records, KeywordEntryLayout) {
    // The flag and the line count share one 16-bit word: 0x8000 with 3 is stored as 0x03, 0x80,
    // and line_count() must drop the flag to give 3 again.
    KeywordEntry e{0x11223344, 0x55667788, static_cast<std::uint16_t>(graphics_flag | 3), 7};
    const auto b = e.encode();
    EXPECT_EQ(Bytes(b.begin(), b.end()),
              (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x03, 0x80, 0x07, 0x00}));
    const KeywordEntry back = KeywordEntry::decode(b);
    EXPECT_EQ(back.line_count(), 3);
    EXPECT_TRUE(back.graphics());
    EXPECT_EQ(back.start_line, 7);
    EXPECT_EQ(back.text_pointer, 0x55667788u);
}

TEST(Records, KeywordRecordAndTextAreaOffset) {
    // The length byte counts the closing NUL as well, hence 3 for "ab".
    EXPECT_EQ(encode_keyword_record("ab"), (Bytes{3, 'a', 'b', 0}));
    const std::vector<std::string> keywords{"ab", "cde"};
    // Each keyword adds a 12-byte entry and its record: 12 + 4 = 16 for "ab" and 12 + 5 = 17 for
    // "cde".
    EXPECT_EQ(text_area_offset(keywords), 80u + 16 + 17);
}

TEST(Records, TitleBlockWidth) {
    TitleBlock t;
    // The stored length is clamped to 41..76: 0 and 30 rise to 41, 77 and 255 drop to 76, and 60
    // passes unchanged.
    for (const auto& [stored, width] :
         {std::pair{0, 41}, {41, 41}, {60, 60}, {30, 41}, {76, 76}, {77, 76}, {255, 76}}) {
        t.max_keyword_length = static_cast<std::uint8_t>(stored);
        EXPECT_EQ(t.keyword_width(), static_cast<std::size_t>(width));
    }
    // With all 40 bytes in use there is no NUL to stop at, so the text has to end at the field's
    // width.
    t.title.fill('t');
    EXPECT_EQ(t.title_text(), std::string(40, 't'));
    t.title[3] = 0;
    EXPECT_EQ(t.title_text(), "ttt");
    EXPECT_EQ(TitleBlock::decode(t.encode()).title_text(), "ttt");
}

TEST(Records, LineDirectory) {
    const LineDirectory d{0x00010203, {5, 0, 255}};
    const Bytes b = d.encode();
    EXPECT_EQ(b, (Bytes{3, 2, 1, 0, 5, 0, 255}));
    const auto back = LineDirectory::decode(b, 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first_line_offset, 0x00010203u);
    EXPECT_EQ(back->lengths, d.lengths);
    // The number of lines is not stored; the caller supplies it. Four lines need 4 + 4 = 8 bytes
    // and only 7 are here.
    EXPECT_FALSE(LineDirectory::decode(b, 4));
    EXPECT_FALSE(LineDirectory::decode(Bytes{1, 2, 3}, 0));
}

TEST(Records, GraphicsLine) {
    GraphicsLine g;
    GraphicsPicture p;
    p.video_mode = 18;
    p.set_name("PICTURE1.PCX");
    p.x = 10;
    p.y = 0x0102;
    g.pictures = {p, p};
    const Bytes no_caption = g.encode();
    // Three leading bytes, 18 for each picture, and the caption's NUL, which is written even for
    // an empty caption.
    EXPECT_EQ(no_caption.size(), 4u + 18 * 2);
    EXPECT_EQ(no_caption[2], 2);
    EXPECT_EQ(no_caption[3], 18);
    EXPECT_EQ(no_caption[4], 'P');
    EXPECT_EQ(no_caption[3 + 16], 0x02);
    EXPECT_EQ(no_caption[3 + 17], 0x01);
    EXPECT_EQ(no_caption.back(), 0);
    EXPECT_EQ(line_kind(no_caption), LineKind::graphics);

    g.caption = std::string(300, 'c');
    const Bytes cut = g.encode();
    EXPECT_EQ(cut.size(), 255u);
    const auto back = GraphicsLine::decode(cut);
    ASSERT_TRUE(back);
    // Of the 255 bytes, 3 lead, 36 hold the pictures and 1 is the NUL, which leaves 215 of the 300
    // characters.
    EXPECT_EQ(back->caption.size(), 251u - 36);
    EXPECT_EQ(back->pictures[1].name(), "PICTURE1.PCX");
    EXPECT_EQ(back->pictures[1].x, 10);

    // Damaged graphics lines are refused, not read past their end.
    Bytes damaged = no_caption;
    damaged.pop_back(); // caption NUL missing
    EXPECT_FALSE(GraphicsLine::decode(damaged));
    damaged = no_caption;
    damaged[2] = 0;
    EXPECT_FALSE(GraphicsLine::decode(damaged));
    // Fourteen pictures would need 3 + 14 * 18 + 1 = 256 bytes, one more than a stored line can
    // hold.
    damaged[2] = 14;
    EXPECT_FALSE(GraphicsLine::decode(damaged));
    damaged[2] = 3; // claims a third picture that is not there
    EXPECT_FALSE(GraphicsLine::decode(damaged));
}

TEST(Records, NotesLine) {
    NotesLine n;
    n.set_note(std::string(80, 'n'));
    EXPECT_EQ(n.note(), std::string(75, 'n'));
    const auto b = n.encode();
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], '!');
    EXPECT_EQ(b[77], 0);
    EXPECT_EQ(line_kind(b), LineKind::notes);
    // Shortening keeps the bytes after the new NUL, as an in-place edit does.
    n.set_note("hi");
    EXPECT_EQ(n.note(), "hi");
    EXPECT_EQ(n.text[3], 'n');
    EXPECT_FALSE(NotesLine::decode(Bytes(b.begin(), b.end() - 1)));
    EXPECT_TRUE(NotesLine::decode(b));
    // A lone 0xFF, which also opens a literal in the nibble code, is not taken for a notes line.
    EXPECT_EQ(line_kind(Bytes{0xFF}), LineKind::text);
    EXPECT_EQ(line_kind(Bytes{}), LineKind::text);
}

} // namespace
} // namespace kiv
