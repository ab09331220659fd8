// The resident reader on the simulated PC, over help files compiled by
// kivcomp: every record read as the host-side format reader reads it, the
// header checks, marker lines, the notes write-back, and damaged files
// (the known faults, every truncation point, random damage) that must be
// refused or read as far as they are sound.
#include "tests/viewer/reader_machine.hpp"

#include "format/help_reader.hpp"
#include "format/help_writer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <random>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Tests depend on the counts and order here. There are six keywords, five from '*' lines and one
// from the '%' line inside query's entry, and they are numbered embedded 0, PRINT 1, printf 2,
// println 3, query 4, zero 5. Entry 3 has five lines: graphics, text, note, text, empty note. A
// change here shifts the fixed indices used below.
const std::string small_source =
    "*PRINT\r\n"
    "Prints a line.\r\n"
    "*printf\r\n"
    "Formats \\2bold\\2 and \\1underlined\\1 text.\r\n"
    "*println\r\n"
    "?13 (10,20) PIC.PCX \"A caption\"\r\n"
    "Prints and ends the line.\r\n"
    "]a note\r\n"
    "Second text line.\r\n"
    "]\r\n"
    "*query\r\n"
    "Asks.\r\n"
    "%embedded\r\n"
    "After the embedded keyword.\r\n"
    "*zero\r\n"
    "Last.\r\n";

// Overwrites bytes in place and keeps the file length, so every stored offset in the file still
// holds. The range check returns from this helper alone; the calling test goes on with the file
// unpatched.
void patch(const fs::path& p, std::size_t at, const Bytes& bytes) {
    Bytes b = read_bytes(p);
    ASSERT_LE(at + bytes.size(), b.size());
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    write_bytes(p, b);
}
// Least significant byte first, the order of the 32-bit fields in the file: 7 becomes 07 00 00 00.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Title block offset E of a sound file, found with the host reader.
std::uint64_t title_offset(const fs::path& p) {
    // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that
    // returns void. The result is a file offset, good until the file is compiled again with other
    // contents.
    HelpReader r;
    std::uint64_t e = 0;
    EXPECT_EQ(r.open(p), FormatError::none);
    EXPECT_EQ(r.find_title_offset(e), FormatError::none);
    return e;
}

// What the reader shows for a stored line, by the host reader's decoding.
std::string expected_text(const HelpLine& line) {
    // A caption gets the byte 0x17 in front and a note gets ']', as the reader puts them in
    // line_text(); a plain text line is compared as decoded.
    switch (line.kind) {
    case LineKind::graphics: return "\x17" + line.text;
    case LineKind::notes: return "]" + line.text;
    case LineKind::text: break;
    }
    return line.text;
}

// Calls on help_ build on each other: open a file, load a keyword, read its directory, set the
// position to a line, then read lines. The line count and line lengths belong to the entry whose
// directory was read last, so a test that changes entry has to read the directory again before it
// asks for lines.
class HelpFileTest : public ReaderMachine {
protected:
    // Everything reachable in the open file, as the screens would read it;
    // the reader's own limits must hold whatever the bytes are.
    void walk() {
        // A step that fails is a valid answer for a damaged file, so the loop goes on to the next
        // entry. What must hold is the limits on the entries that do load. The cap of 3000 bounds
        // the work when damage has raised the keyword count.
        for (std::int32_t i = 0; i < std::min(help_.keyword_count(), 3000); ++i) {
            if (!help_.help_load_keyword(i)) continue;
            ASSERT_LE(help_.keyword().size(), max_keyword_length);
            if (!help_.help_read_directory()) continue;
            ASSERT_LE(help_.line_count(), max_block_lines);
            std::uint32_t position = 0;
            if (!help_.help_line_position(0, position)) continue;
            for (std::int32_t k = 0; k < help_.line_count(); ++k) {
                if (!help_.help_read_line(help_.line_length(k))) break;
                ASSERT_LE(help_.raw_line().size(), max_stored_line);
                ASSERT_LE(help_.line_text().size(), max_decoded_chars);
            }
            // The searches leave out the line they start from, so -1 and the line count cover the
            // whole block. A result of -1 means no such line and passes the check; in a block with
            // no lines it is the one result that does.
            const std::int32_t g = help_.help_find_marker_forward(-1, '*');
            ASSERT_LT(g, std::int32_t{help_.line_count()});
            const std::int32_t n = help_.help_find_marker_backward(help_.line_count(), '!');
            ASSERT_LT(n, std::int32_t{help_.line_count()});
        }
    }
};

TEST_F(HelpFileTest, ReadsEveryRecordOfACompiledFileAsTheFormatReaderDoes) {
    compile("small", small_source);
    HelpReader host;
    ASSERT_EQ(host.open(file("small.KIV")), FormatError::none);
    ASSERT_EQ(help_.open("SMALL.KIV"), HelpOpenResult::ok); // DOS ignores case
    ASSERT_EQ(help_.keyword_count(), host.keyword_count());
    EXPECT_EQ(help_.keyword_count(), 6);
    EXPECT_EQ(help_.menu_width(), 41);
    EXPECT_EQ(help_.file_size(), fs::file_size(file("small.KIV")));

    for (std::int32_t i = help_.keyword_count() - 1; i >= 0; --i) { // backwards, so windows are missed too
        SCOPED_TRACE(i);
        KeywordEntry e;
        ASSERT_EQ(host.read_entry(i, e), FormatError::none);
        std::string keyword;
        ASSERT_EQ(host.read_keyword(e, keyword), FormatError::none);
        ASSERT_TRUE(help_.help_load_keyword(i));
        EXPECT_EQ(help_.keyword(), keyword);
        EXPECT_EQ(help_.entry().text_pointer, e.text_pointer);
        EXPECT_EQ(help_.entry().line_word, e.line_word);
        EXPECT_EQ(help_.entry().start_line, e.start_line);
        // The host reader's block is the reference for the line count and for the offset of each
        // line within the file.
        TextBlock block;
        ASSERT_EQ(host.open_block(e, block), FormatError::none);
        ASSERT_TRUE(help_.help_read_directory());
        ASSERT_EQ(help_.line_count(), block.line_count());
        // Every line from its own position, and all of them one after another.
        for (std::int32_t k = 0; k < help_.line_count(); ++k) {
            HelpLine line;
            ASSERT_EQ(host.read_line(block, static_cast<std::size_t>(k), line), FormatError::none);
            std::uint32_t position = 0;
            ASSERT_TRUE(help_.help_line_position(k, position));
            EXPECT_EQ(position, block.line_offsets[static_cast<std::size_t>(k)]);
            ASSERT_TRUE(help_.help_read_line(help_.line_length(k)));
            EXPECT_EQ(help_.line_text(), expected_text(line));
            // With both end iterators given, std::equal compares the lengths too, so a raw line
            // cut short does not pass as a matching prefix.
            EXPECT_TRUE(std::equal(line.raw.begin(), line.raw.end(), help_.raw_line().begin(), help_.raw_line().end()));
        }
        // Second pass over the same lines with a single positioning: it shows that reading a line
        // advances by exactly its stored length.
        std::uint32_t position = 0;
        ASSERT_TRUE(help_.help_line_position(0, position));
        for (std::int32_t k = 0; k < help_.line_count(); ++k) {
            HelpLine line;
            ASSERT_EQ(host.read_line(block, static_cast<std::size_t>(k), line), FormatError::none);
            ASSERT_TRUE(help_.help_read_line(help_.line_length(k)));
            EXPECT_EQ(help_.line_text(), expected_text(line));
        }
    }
    // Keywords embedded, PRINT, printf, println in that order; the
    // attributes survive.
    ASSERT_TRUE(help_.help_load_keyword(2));
    EXPECT_EQ(help_.keyword(), "printf");
    ASSERT_TRUE(help_.help_read_directory());
    std::uint32_t position = 0;
    ASSERT_TRUE(help_.help_line_position(0, position));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(0)));
    // The marks written as \2 and \1 in the source come back as the bytes 0x02 and 0x13. The
    // literal is split after the first 0x02 because 'b' is a hex digit and would otherwise be
    // taken into the escape.
    EXPECT_EQ(help_.line_text(),
              "Formats \x02"
              "bold\x02 and \x13underlined\x13 text.");
}

TEST_F(HelpFileTest, OpenLeavesTheLastEntryAndTheTitleAndTakesTheMenuWidth) {
    compile("small", small_source);
    compile("wide", small_source, "/W60");
    // Taken while the file is still sound. The patch that follows writes nine characters and a NUL
    // at this offset, and the width loop reuses it, with the width byte 40 bytes further on.
    const std::uint64_t e = title_offset(file("small.KIV"));
    patch(file("small.KIV"), e, {'M', 'y', ' ', 'm', 'a', 'n', 'u', 'a', 'l', 0});
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    // After an open the keyword buffer holds the title and not the last keyword, although entry()
    // holds the last index entry. A caller has to load a keyword before it uses keyword() as one.
    EXPECT_EQ(help_.keyword(), "My manual");
    EXPECT_EQ(std::string(help_.title().data()), "My manual");
    ASSERT_TRUE(help_.help_load_keyword(5));
    // A copy, so that the next open cannot change it. Index 5 is the last of the six entries, the
    // one open must leave behind.
    const KeywordEntry last = help_.entry();
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    EXPECT_EQ(help_.entry().keyword_offset, last.keyword_offset);
    EXPECT_EQ(help_.entry().text_pointer, last.text_pointer);
    ASSERT_EQ(help_.open("wide.kiv"), HelpOpenResult::ok);
    EXPECT_EQ(help_.menu_width(), 60);

    // The width byte: below 41 (older files store 0) is 41; a damaged byte
    // above 76 must not widen the menu past the screen.
    const struct {
        std::uint8_t stored;
        std::uint8_t width;
    } widths[] = {{0, 41}, {40, 41}, {41, 41}, {60, 60}, {76, 76}, {77, 76}, {255, 76}};
    for (const auto& w : widths) {
        // Each round changes this one byte and opens the file again, since the width is taken at
        // open. The stored value is cast to int in the message because a uint8_t would print as a
        // character.
        patch(file("small.KIV"), e + 40, {w.stored});
        ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
        EXPECT_EQ(help_.menu_width(), w.width) << int(w.stored);
    }
}

TEST_F(HelpFileTest, HeaderAndIndexChecks) {
    compile("small", small_source);
    const Bytes sound = read_bytes(file("small.KIV"));
    EXPECT_EQ(help_.open("missing.kiv"), HelpOpenResult::cannot_open);
    EXPECT_FALSE(help_.is_open());
    const std::uint64_t size = sound.size();
    // Offsets as the file lays them out: the keyword count is at 4, and index entry i starts at 38
    // + 12 * i with its keyword offset first. The last of six entries is therefore at 38 + 60 =
    // 98. The count (size - 38) / 12 + 1 is the smallest whose index cannot fit. The title block
    // needs at least 41 bytes, up to its width byte, so 20 bytes are too few.
    const struct {
        std::size_t at;
        Bytes bytes;
        HelpOpenResult result;
    } cases[] = {
        {0, {'0'}, HelpOpenResult::ok},
        {0, {'!'}, HelpOpenResult::ok},
        {0, {' '}, HelpOpenResult::ok},
        {0, {'X'}, HelpOpenResult::not_help_file},
        {3, {'X'}, HelpOpenResult::not_help_file},
        {4, le32(0), HelpOpenResult::not_help_file},          // no keyword at all
        {4, le32(0xFFFFFFFF), HelpOpenResult::not_help_file}, // -1
        {4, le32(0x80000000), HelpOpenResult::not_help_file},
        {4, le32(static_cast<std::uint32_t>((size - 38) / 12 + 1)),
         HelpOpenResult::not_help_file},             // index past the end
        {4, le32(7), HelpOpenResult::not_help_file}, // last entry read from the strings
        {38 + 12 * 5, le32(static_cast<std::uint32_t>(size)),
         HelpOpenResult::not_help_file}, // last record past the end
        {38 + 12 * 5, le32(static_cast<std::uint32_t>(size - 20)),
         HelpOpenResult::not_help_file}, // no room for the title
    };
    for (const auto& c : cases) {
        // Each case starts from the sound bytes, so one case's damage does not carry over into the
        // next.
        Bytes b = sound;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.at));
        write_bytes(file("case.kiv"), b);
        EXPECT_EQ(help_.open("case.kiv"), c.result) << "at " << c.at;
        // The accepted cases come first, so the first refusal happens with a file already open: a
        // refused open must leave nothing open, not the earlier file.
        EXPECT_EQ(help_.is_open(), c.result == HelpOpenResult::ok);
    }
    // A directory is not a help file, nor is a file shorter than a header.
    fs::create_directory(file("dir.kiv"));
    EXPECT_EQ(help_.open("dir.kiv"), HelpOpenResult::cannot_open);
    write_bytes(file("short.kiv"), Bytes(sound.begin(), sound.begin() + 20));
    EXPECT_EQ(help_.open("short.kiv"), HelpOpenResult::not_help_file);
}

TEST_F(HelpFileTest, MarkerLinesForwardAndBackward) {
    compile("small", small_source);
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(3));
    ASSERT_EQ(help_.keyword(), "println");
    ASSERT_TRUE(help_.help_read_directory());
    ASSERT_EQ(help_.line_count(), 5); // graphics, text, note, text, empty note
    // The start line itself is not examined: forward from 0 misses the graphics line at 0, and
    // forward from 2 passes the note at 2 and finds the one at 4. A backward start beyond the
    // block, such as 99, begins at the last line.
    const struct {
        bool forward;
        std::int32_t from;
        std::uint8_t kind;
        std::int32_t found;
    } cases[] = {
        {true, -1, '*', 0}, {true, 0, '*', -1},  {false, 0, '*', -1}, {false, 1, '*', 0},
        {false, 5, '*', 0}, {true, -1, '!', 2},  {true, 2, '!', 4},   {true, 4, '!', -1},
        {false, 4, '!', 2}, {false, 2, '!', -1}, {false, 99, '!', 4},
    };
    for (const auto& c : cases) {
        const std::int32_t got = c.forward ? help_.help_find_marker_forward(c.from, c.kind)
                                           : help_.help_find_marker_backward(c.from, c.kind);
        EXPECT_EQ(got, c.found) << (c.forward ? "forward from " : "backward from ") << c.from << " " << c.kind;
    }
    // The caption in the caption colour, never as text; notes after ']'.
    std::uint32_t position = 0;
    ASSERT_TRUE(help_.help_line_position(0, position));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(0)));
    EXPECT_EQ(help_.line_text(),
              "\x17"
              "A caption");
    ASSERT_TRUE(help_.help_read_line(help_.line_length(1)));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(2)));
    EXPECT_EQ(help_.line_text(), "]a note");
}

TEST_F(HelpFileTest, LongEntriesShowTheirFirst1200Lines) {
    std::string source = "*long\r\n";
    for (int i = 0; i < 1200; ++i) source += "line " + std::to_string(i) + "\r\n";
    compile("long", source);
    HelpReader host;
    ASSERT_EQ(host.open(file("long.KIV")), FormatError::none);
    KeywordEntry e;
    ASSERT_EQ(host.read_entry(0, e), FormatError::none);
    ASSERT_EQ(e.line_count(), 1200);
    // The line word lies 8 bytes into the first index entry, at 38 + 8 = 46. 1500 is 0x05DC,
    // stored as DC 05. The entry now claims 300 lines more than the block was compiled with.
    patch(file("long.KIV"), 38 + 8, {0xDC, 0x05}); // line word 1500
    ASSERT_EQ(help_.open("long.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    // The entry keeps the count as stored, while line_count() is held to the limit. Loops over
    // lines have to use line_count().
    EXPECT_EQ(help_.entry_lines(), 1500);
    ASSERT_TRUE(help_.help_read_directory());
    EXPECT_EQ(help_.line_count(), 1200);
    std::uint32_t position = 0;
    ASSERT_TRUE(help_.help_line_position(1199, position));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(1199)));
    EXPECT_EQ(help_.line_text(), "line 1199");
    // Lines run from 0 to 1199; these two numbers fall outside on either side.
    EXPECT_FALSE(help_.help_line_position(1201, position));
    EXPECT_FALSE(help_.help_line_position(-1, position));
}

// Lines that only a damaged file holds, built with the format's writer.
TEST_F(HelpFileTest, DamagedLinesShowOnlyWhatIsSound) {
    HelpFileImage image;
    CharCounts counts{};
    // The code tables are built from character counts, so the characters of "plain", the one
    // encoded line below, are counted here. That line must be stored with the map made from these
    // same tables or it would not decode.
    count_line(counts, "abcdefghijklmnopqrstuvwxyz ABCD");
    image.tables = build_tables(counts);
    const CodeMap codes = make_code_map(image.tables);
    GraphicsLine g;
    GraphicsPicture pic;
    pic.video_mode = 16;
    pic.set_name("PIC.PCX");
    g.pictures = {pic};
    g.caption = "cap";
    const Bytes graphics = g.encode();
    Bytes too_many = graphics;
    // Byte 2 of a stored graphics line is its number of pictures. The line really holds one, so 20
    // moves the computed start of the caption beyond the end.
    too_many[2] = 20; // the caption would start past the line
    Bytes zero_pictures = graphics;
    zero_pictures[2] = 0;
    Bytes no_nul = graphics;
    no_nul.pop_back(); // caption without its NUL
    // A whole notes line is 78 bytes: 0xFF, '!', 75 characters and a NUL. Here the NUL's place
    // holds one more 'n', and the reader must still stop after 75.
    Bytes note_no_nul(78, 'n');
    note_no_nul[0] = 0xFF;
    note_no_nul[1] = '!';
    // Properly ended, but 5 bytes long instead of 78, so it counts neither as a note to show nor
    // as one to edit.
    Bytes short_note = {0xFF, '!', 'h', 'i', 0};
    // Two characters to a byte, at the greatest length a one-byte line length can give: 2 * 255 =
    // 510.
    const Bytes all_one_nibble(255, 0x00); // 510 characters

    image.blocks.resize(1);
    image.blocks[0].lines = {graphics,
                             Bytes{},
                             Bytes{0xFF},
                             all_one_nibble,
                             too_many,
                             zero_pictures,
                             no_nul,
                             note_no_nul,
                             short_note,
                             Bytes{0xFF, '*'},
                             store_text_line("plain", codes)};
    image.keywords = {{"damaged", 0, 0, false}};
    write_bytes(file("damaged.kiv"), build_help_file(image));

    // The character that the 4-bit code 0 stands for, so each zero byte of the long line decodes
    // to two of it.
    const std::string a0(1, static_cast<char>(image.tables.table_a[0]));
    std::string five_ten;
    for (int i = 0; i < 510; ++i) five_ten += a0;
    // Same order as the lines of the block above; a line added to one list needs its partner in
    // the other.
    const std::string expected[] = {
        "\x17"
        "cap",
        "",
        "",
        five_ten,
        "",
        "",
        "",
        "]" + std::string(75, 'n'),
        "",
        "",
        "plain",
    };
    ASSERT_EQ(help_.open("damaged.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    ASSERT_TRUE(help_.help_read_directory());
    ASSERT_EQ(help_.line_count(), std::size(expected));
    std::uint32_t position = 0;
    ASSERT_TRUE(help_.help_line_position(0, position));
    // The position is set once, before the loop. A damaged line must still use up its full stored
    // length, or the lines after it, down to "plain", would be read from the wrong place.
    for (std::int32_t k = 0; k < help_.line_count(); ++k) {
        ASSERT_TRUE(help_.help_read_line(help_.line_length(k)));
        EXPECT_EQ(help_.line_text(), expected[k]) << "line " << k;
        EXPECT_EQ(help_.raw_line().size(), help_.line_length(k));
    }
    // Only the sound graphics line counts as one; the damaged notes lines
    // are not offered for editing.
    EXPECT_EQ(help_.help_find_marker_forward(0, '*'), -1);
    EXPECT_EQ(help_.help_find_marker_backward(11, '*'), 0);
    EXPECT_EQ(help_.help_find_marker_forward(-1, '!'), 7);
    EXPECT_EQ(help_.help_find_marker_forward(7, '!'), -1);
}

TEST_F(HelpFileTest, DamagedKeywordRecordsAreRefusedAndKeepTheEntry) {
    compile("small", small_source);
    const Bytes sound = read_bytes(file("small.KIV"));
    HelpReader host;
    ASSERT_EQ(host.open(file("small.KIV")), FormatError::none);
    KeywordEntry first, second;
    ASSERT_EQ(host.read_entry(0, first), FormatError::none);
    ASSERT_EQ(host.read_entry(1, second), FormatError::none);
    // The first byte of a record counts the characters and the NUL: "ab" is stored as 3, 'a', 'b',
    // 0. The longest keyword is thus 76 characters with a length byte of 77. The patches are at
    // most 4 bytes and stay within the 7 bytes of the PRINT record.
    const struct {
        Bytes record; // written over the record of keyword 1
        bool loads;
    } cases[] = {
        {{200}, false}, // longer than any keyword (the 80-byte buffer)
        {{78}, false},  // 77 characters and the NUL: one too many
        {{0}, false},
        {{1}, false},                // no character at all
        {{3, 'a', 'b', 'c'}, false}, // no NUL at the end
        {{3, 'a', 'b', 0}, true},
    };
    for (const auto& c : cases) {
        Bytes b = sound;
        std::copy(c.record.begin(), c.record.end(), b.begin() + second.keyword_offset);
        write_bytes(file("case.kiv"), b);
        ASSERT_EQ(help_.open("case.kiv"), HelpOpenResult::ok);
        // Loads a known entry first, so that a refusal of keyword 1 has something to keep: both
        // the keyword and the index entry must still be those of entry 0.
        ASSERT_TRUE(help_.help_load_keyword(0));
        EXPECT_EQ(help_.help_load_keyword(1), c.loads) << int(c.record[0]);
        EXPECT_EQ(help_.keyword(), c.loads ? "ab" : "embedded");
        EXPECT_EQ(help_.entry().text_pointer, c.loads ? second.text_pointer : first.text_pointer);
        // A refused record must not spoil later loads from the same open file.
        EXPECT_TRUE(help_.help_load_keyword(2));
    }
    // Entries outside the index.
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    EXPECT_FALSE(help_.help_load_keyword(-1));
    EXPECT_FALSE(help_.help_load_keyword(6));
    // Text pointers and line offsets past the end.
    patch(file("small.KIV"), 38 + 4, le32(static_cast<std::uint32_t>(sound.size() - 2)));
    // The text pointer of entry 1, at 38 + 12 + 4 = 54. The value is so close to the top of 32
    // bits that a sum formed in 32 bits could wrap round to an offset inside the file. Entry 0
    // gets the other kind of bad pointer, inside the file but with too little room after it.
    patch(file("small.KIV"), 38 + 12 + 4, le32(0xFFFFFFF0));
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    // The keyword record itself is sound, so the load succeeds; the bad text pointer shows up at
    // the directory read.
    ASSERT_TRUE(help_.help_load_keyword(0));
    EXPECT_FALSE(help_.help_read_directory());
    ASSERT_TRUE(help_.help_load_keyword(1));
    EXPECT_FALSE(help_.help_read_directory());
}

TEST_F(HelpFileTest, AFileCutShortAfterTheOpenReadsNothingStale) {
    // Larger than the read-ahead windows, so later reads reach DOS.
    std::string source;
    // Numbers from 1000 to 1399 all have four digits, so sorted order is also numeric order: index
    // 0 is keyword1000 and index 399 is keyword1399.
    for (int i = 0; i < 400; ++i) {
        source += "*keyword" + std::to_string(1000 + i) + "\r\n";
        for (int l = 0; l < 12; ++l)
            source += "Text line " + std::to_string(l) + " of entry " + std::to_string(i) + ".\r\n";
    }
    compile("big", source);
    // Guards the premise of the test: in a smaller file the later reads could be answered from
    // memory and would not notice the cut.
    ASSERT_GT(fs::file_size(file("big.KIV")), 2u * reader_io_size);
    ASSERT_EQ(help_.open("big.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    // Another program rewrites the file shorter while it is open: the reads
    // come back short and must say so.
    ASSERT_EQ(::truncate(file("big.KIV").c_str(), 38 + 12 * 400 + 100), 0);
    // The cut leaves 38 + 4800 + 100 = 4938 bytes: the header, the whole index and 100 bytes more.
    // The index entry for 399 can still be read, but its keyword record is gone, and the refusal
    // keeps the keyword loaded before.
    EXPECT_FALSE(help_.help_load_keyword(399));
    EXPECT_EQ(help_.keyword(), "keyword1000");
    EXPECT_FALSE(help_.help_read_directory());
    // A fresh open looks at the file as it is now, where the last entry points past the end.
    EXPECT_EQ(help_.open("big.kiv"), HelpOpenResult::not_help_file);
}

TEST_F(HelpFileTest, EveryTruncationPointIsRefusedOrReadSafely) {
    compile("small", small_source);
    const Bytes sound = read_bytes(file("small.KIV"));
    int opened = 0;
    // Starts with the empty file and ends one byte short of the whole one.
    for (std::size_t n = 0; n < sound.size(); ++n) {
        SCOPED_TRACE(n);
        write_bytes(file("cut.kiv"), Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(n)));
        const HelpOpenResult r = help_.open("cut.kiv");
        // The file exists at every length, so a cut may be refused for its contents but not as a
        // file that cannot be opened.
        ASSERT_NE(r, HelpOpenResult::cannot_open);
        if (r != HelpOpenResult::ok) continue;
        ++opened;
        walk();
    }
    // Cut anywhere in the text area, the file still opens and shows its index.
    EXPECT_GT(opened, 0);
}

// What the reader hands back from a damaged file it accepted, held to the
// bytes of that file: every record it loads says what the file says there.
void expect_values_inside(HelpFile& help, const Bytes& file) {
    // Checks that a range lies within the file and returns it. Offsets are 64 bits wide, so adding
    // a length to a 32-bit pointer from the damaged file cannot wrap and pass the check.
    const auto at = [&](std::uint64_t offset, std::size_t n) {
        EXPECT_LE(offset + n, file.size());
        return std::span<const std::uint8_t>(file).subspan(static_cast<std::size_t>(offset), n);
    };
    ASSERT_LE(index_base + keyword_entry_size * std::uint64_t(help.keyword_count()), file.size());
    for (std::int32_t i = 0; i < help.keyword_count(); ++i) {
        if (!help.help_load_keyword(i)) continue;
        const auto entry = at(index_base + keyword_entry_size * std::uint64_t(i), keyword_entry_size);
        // Comparing the encoded forms covers all the stored fields of the entry at once.
        EXPECT_EQ(help.entry().encode(), KeywordEntry::decode(entry.first<keyword_entry_size>()).encode());
        const std::string_view keyword = help.keyword();
        // The record is a length byte, the characters and a NUL, hence size + 2 bytes, while the
        // length byte holds size + 1. For "ab" that is 4 bytes with 3 in the first.
        const auto record = at(help.entry().keyword_offset, keyword.size() + 2);
        EXPECT_EQ(record[0], keyword.size() + 1);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(record.data() + 1), keyword.size()), keyword);
        if (!help.help_read_directory()) continue;
        // The directory keeps one length byte per line, right after its head.
        const auto lengths = at(std::uint64_t(help.entry().text_pointer) + directory_head_size, help.line_count());
        for (std::int32_t k = 0; k < help.line_count(); ++k) EXPECT_EQ(help.line_length(k), lengths[std::size_t(k)]);
        for (std::int32_t k = 0; k < help.line_count(); ++k) {
            std::uint32_t position = 0;
            // Raw bytes are compared, not decoded text, since damage to the code tables changes
            // the text but not which bytes belong to the line. Each line is positioned on its own,
            // so a failure skips that line alone.
            if (!help.help_line_position(k, position) || !help.help_read_raw_line(help.line_length(k))) continue;
            const auto stored = at(position, help.line_length(k));
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), help.raw_line().begin(), help.raw_line().end())) << k;
        }
    }
}

TEST_F(HelpFileTest, RandomDamageIsRefusedOrReadFromInsideTheFile) {
    compile("small", small_source);
    const Bytes sound = read_bytes(file("small.KIV"));
    // A fixed seed gives the same damage in every run, so the round number in the trace is enough
    // to repeat a failure.
    std::mt19937 random(20261225);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        Bytes b = sound;
        const int hits = 1 + static_cast<int>(random() % 8);
        // The value is drawn before the place, as C++17 evaluates the right side of an assignment
        // first. Hits may fall on the same byte or write the value already there, so a round can
        // leave the file sound.
        for (int h = 0; h < hits; ++h) b[random() % b.size()] = static_cast<std::uint8_t>(random());
        write_bytes(file("hit.kiv"), b);
        if (help_.open("hit.kiv") != HelpOpenResult::ok) {
            EXPECT_FALSE(help_.is_open());
            continue;
        }
        ++opened;
        expect_values_inside(help_, b);
        walk();
        // A fatal assertion inside walk() or expect_values_inside() returns from that helper
        // alone; without this line the remaining rounds would run on and bury the first failure.
        if (HasFatalFailure()) return;
    }
    // Without a lower bound the test would also pass if every damaged file were refused and
    // nothing were read.
    EXPECT_GT(opened, 100) << "damage the header checks cannot see must leave files to read";
}

TEST_F(HelpFileTest, NotesLineWrittenBackInPlace) {
    compile("small", small_source);
    const Bytes before = read_bytes(file("small.KIV"));
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(3));
    ASSERT_TRUE(help_.help_read_directory());
    std::uint32_t at = 0;
    // File offset of the stored note. Its text begins 2 bytes further on, after 0xFF and '!'.
    ASSERT_TRUE(help_.help_line_position(2, at));
    // Results seen in this test: 0 for written, 1 for a file that refuses writing, 2 for a line
    // that is not a note.
    EXPECT_EQ(help_.write_notes_line(2, "my own words"), 0);
    EXPECT_TRUE(help_.is_open());
    EXPECT_EQ(help_.keyword(), "println"); // the caller's entry stays
    const Bytes after = read_bytes(file("small.KIV"));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Skips just the 75 text bytes. The two marker bytes before them and the NUL after them
        // are compared, so the write must leave those as they were.
        if (i >= at + 2 && i < at + 2 + max_notes_chars) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the note's text";
    }
    // The position is set again before reading, and the text must come from the file as written,
    // not from bytes read ahead before the write.
    ASSERT_TRUE(help_.help_line_position(2, at));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(2)));
    EXPECT_EQ(help_.line_text(), "]my own words");
    // A note of more than 75 characters keeps 75.
    EXPECT_EQ(help_.write_notes_line(2, std::string(90, 'x')), 0);
    ASSERT_TRUE(help_.help_line_position(2, at));
    ASSERT_TRUE(help_.help_read_line(help_.line_length(2)));
    EXPECT_EQ(help_.line_text(), "]" + std::string(75, 'x'));

    // Not a notes line: nothing written.
    const Bytes kept = read_bytes(file("small.KIV"));
    EXPECT_EQ(help_.write_notes_line(1, "no"), 2);
    EXPECT_EQ(read_bytes(file("small.KIV")), kept);
    EXPECT_TRUE(help_.is_open());
    // A read-only file: refused, unchanged, and open for reading again.
    ASSERT_EQ(::chmod(file("small.KIV").c_str(), 0444), 0);
    EXPECT_EQ(help_.write_notes_line(2, "refused"), 1);
    EXPECT_EQ(read_bytes(file("small.KIV")), kept);
    EXPECT_TRUE(help_.is_open());
}

} // namespace
} // namespace kiv::test
