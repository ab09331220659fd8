// The WordPerfect readers on small documents, one family of codes per
// table: what each byte sequence delivers, line by line, with the
// reader_state of every line. Bytes are written out in full so that each
// case reads as the document it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/wordperfect.hpp"
#include "compiler/wordperfect_line.hpp"
#include "wordperfect_test_support.hpp"

namespace kiv {
namespace {

using namespace std::string_literals;
using wp_test::Delivered;
using wp_test::read_all;
using wp_test::show;

// Feeds byte sequences held in memory to the WordPerfect 4.2 and 5.0 line readers and compares the
// text and state of the lines that come back. Table tests hand their Cases to run_cases, which
// reads each document from its first byte with a fresh ReaderState. Other tests work on the prefix
// check, on resuming at a line end with a partly restored state, and on random or truncated input,
// where just size and progress are checked. Delivered compares text and state but not position, so
// tests that depend on positions look at them separately.
struct Case {
    const char* name;
    std::string document;
    // An entry written as {"text"} leaves the state at 0, so a number appears just where a hidden
    // group touches the line.
    std::vector<Delivered> expected;
};

// EXPECT lets the remaining cases run after a mismatch, and the trace adds the case's name to the
// failure. The document goes through read_all, so no margin, indent or open group carries over
// from one case to the next.
void run_cases(ReadSourceLine reader, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read_all(reader, c.document);
        EXPECT_EQ(got, c.expected) << "got " << show(got) << "\nwant " << show(c.expected);
    }
}

// The 5 blanks that a margin or indent moved from column 10 (0x0A) to column 15 (0x0F) puts before
// the text.
const std::string b5 = "     ";

// ---------------------------------------------------------------- 4.2

// The cases keep their hand layout: a source and the lines it gives side by side.
// clang-format off
TEST(WordPerfect42Reader, MarginsTabsAndIndents) {
    // Literals are split after a hex escape because the escape would swallow a following letter
    // such as a or b as another digit, and the s suffix keeps bytes after a zero. A TAB goes one
    // column past the next multiple of 5: from 0 to 6, from 7 to 11, from 10 to 16. Tab codes
    // carry absolute columns, so 0x14 with the margin at 10 is column 10 of the line, 8 blanks
    // after "ab". A line that holds 0xCD or 0xDE still has its own 5 blanks; the indent is gone
    // from the next line on.
    run_cases(read_wordperfect42_line, {
        {"characters, hard return", "Hello\x0A" "World"s, {{"Hello"}, {"World"}}},
        {"margin from 10 to 15: later lines get 5 blanks",
         "\xC0\x0A\x46\x0F\x46\xC0\x0A" "ab\x0A" "cd"s, {{""}, {b5 + "ab"}, {b5 + "cd"}}},
        {"margin below 10 gives no blanks", "\xC0\x0A\x46\x08\x46\xC0\x0A" "ab"s, {{""}, {"ab"}}},
        {"tab at column 7", "abcdefg\x09x"s, {{"abcdefg    x"}}},
        {"tab at column 0 and at a stop", "\x09" "abcd\x09x"s, {{"      abcd      x"}}},
        {"tab to column 20 with the margin at 10", "ab\xC3\x00\x00\x14\xC3" "c"s, {{"ab        c"}}},
        {"tab to a column already passed", "abcdefghijkl\xC3\x00\x00\x14\xC3" "c"s, {{"abcdefghijklc"}}},
        {"aligned tab with dot leader", "ab\xC4\x80\x00\x14\xC4" "c"s, {{"ab........c"}}},
        {"aligned tab without leader", "ab\xC4\x40\x00\x14\xC4" "c"s, {{"ab        c"}}},
        {"back up two columns", "abcd\xC2\x02\xC2" "x"s, {{"abx"}}},
        {"back up over a toggle", "ab\x9D" "cd\xC2\x03\xC2"s, {{"a"}}},
        {"indent: soft returns keep it, hard returns drop it",
         "\xCC\x0A\x0F\xCC" "ab\x0D" "cd\x0B" "ef\x0A" "gh"s, {{b5 + "ab"}, {b5 + "cd"}, {b5 + "ef"}, {"gh"}}},
        {"indent grows for the lines after", "ab\xE0\x00\x04\xE0\x0D" "cd\x0A" "ef"s, {{"ab"}, {"    cd"}, {"ef"}}},
        {"0xCD and 0xDE end the indent",
         "\xCC\x0A\x0F\xCC" "a\x0D\xCD\x00\xCD" "b\x0D\xCC\x0A\x0F\xCC" "c\x0D\xDE\x00\x00\xDE" "d\x0D" "e"s,
         {{b5 + "a"}, {b5 + "b"}, {"     c"}, {b5 + "d"}, {"e"}}},
        {"form feed and page codes end the line and the indent",
         "\xCC\x0A\x0F\xCC" "a\x0C" "b\xAF" "c\xB0" "d"s, {{b5 + "a"}, {"b"}, {"c"}, {"d"}}},
        {"margin change resets the indent", "\xCC\x0A\x0F\xCC" "a\xC0\x0A\x46\x0C\x46\xC0\x0D" "b"s,
         {{b5 + "a"}, {"  b"}}},
    });
}

TEST(WordPerfect42Reader, AttributesHyphensAndDroppedBytes) {
    // Opening and closing codes deliver the same toggle byte, 0x02 for bold and 0x13 for
    // underline, so a reader of the line has to count them in pairs. The indent set by 0xCC tells
    // the two kinds of line end apart: after 0xAA the next line starts at the margin, after 0xAD
    // and 0xAE it keeps its 5 blanks.
    run_cases(read_wordperfect42_line, {
        {"bold codes", "\x9D" "word\x9C"s, {{"\x02" "word\x02"}}},
        {"underline codes", "\x94" "word\x95"s, {{"\x13" "word\x13"}}},
        {"0xCB is italics", "a\xCB\x01\x02\x03\x04\xCB" "b"s, {{"a\x19" "b"}}},
        {"hard space and hyphen", "a\xA0" "b\xA9" "c"s, {{"a b-c"}}},
        {"hyphen at a hard line end",
         "\xCC\x0A\x0F\xCC" "ab\xAA" "cd\xAB" "ef"s, {{b5 + "ab-"}, {"cd-"}, {"ef"}}},
        {"hyphen at a soft line end",
         "\xCC\x0A\x0F\xCC" "ab\xAD" "cd\xAE" "ef"s, {{b5 + "ab-"}, {b5 + "cd-"}, {b5 + "ef"}}},
        {"0x7E is a character, 0x7F is not", "a~\x7F" "b"s, {{"a~b"}}},
    });
    // Collects the bytes below 0xC0 that must leave no trace, as the complement of those with an
    // effect, so a byte missing from both lists cannot go unnoticed.
    std::string dropped;
    for (int c = 0; c < 0xC0; ++c) {
        // Bytes that give a character, a toggle, blanks or a line end. From 0xC0 on a byte starts
        // a code with data behind it and is tested by length instead.
        const bool kept = c == 0x09 || (c >= 0x0A && c <= 0x0D) || (c >= 0x20 && c <= 0x7E) || c == 0x94 ||
                          c == 0x95 || c == 0x9C || c == 0x9D || c == 0xA0 || (c >= 0xA9 && c <= 0xAB) ||
                          (c >= 0xAD && c <= 0xB0);
        if (!kept) dropped += static_cast<char>(c);
    }
    // 00-08, 0E-1F, 7F-93, 96-9B, 9E, 9F, A1-A8, AC, B1-BF
    EXPECT_EQ(dropped.size(), 80u);
    // All 80 bytes go into one line: a byte that printed something, ended the line or swallowed
    // its successor "b" would change the result from "ab".
    EXPECT_EQ(read_all(read_wordperfect42_line, "a" + dropped + "b"), std::vector<Delivered>{{"ab"}});
}

TEST(WordPerfect42Reader, CodesAreSkippedByTheirLength) {
    // Total lengths of 0xC0 to 0xFF, code byte included; 0 = to the next
    // equal byte. The codes with actions of their own are covered above.
    const int lengths[64] = {6, 4, 3, 5, 5, 6, 4, 6, 8, 42, 3, 6, 4, 3, 4, 3,
                             6, 0, 0, 4, 4, 4, 6, 0, 4, 4, 4, 4, 0, 24, 4, 0,
                             4, 3, 0, 150, 6, 23, 11, 3, 3, 8, 0, 32, 4, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int code = 0xC0; code <= 0xFF; ++code) {
        EXPECT_EQ(wordperfect42_code_length(static_cast<std::uint8_t>(code)), lengths[code - 0xC0]) << std::hex << code;
        // These codes change the layout, open a group or have an end rule of their own, so filler
        // data would not simply vanish. Their table lengths are still compared above.
        const bool own_action = code == 0xC0 || (code >= 0xC2 && code <= 0xC4) || (code >= 0xCB && code <= 0xCD) ||
                                code == 0xD1 || code == 0xDE || code == 0xE0 || code == 0xF2;
        if (own_action) continue;
        const std::string c(1, static_cast<char>(code));
        // Data bytes are letters: had the code been cut short they would
        // show in the line.
        const std::string document = lengths[code - 0xC0] > 0
                                         ? "a" + c + std::string(static_cast<std::size_t>(lengths[code - 0xC0] - 1), 'z') + "b"
                                         : "a" + c + "zz\x0A" + c + "b";
        // Code 0xC1 has length 4, so the document is "a", the code, "zzz" and "b". For a length of
        // 0 the data holds a 0x0A before the closing copy, which must be skipped as data and not
        // split the line.
        EXPECT_EQ(read_all(read_wordperfect42_line, document), std::vector<Delivered>{{"ab"}}) << std::hex << code;
    }
    // The first 0xFF follows "x", the second and third follow "y", and "pqr" are the three extra
    // bytes, so text resumes at "b". No second 0xD1 occurs, so a search for an equal byte would
    // run to the end of the document.
    run_cases(read_wordperfect42_line, {
        {"0xD1 runs to its third 0xFF and three more",
         "a\xD1" "x\xFFy\xFF\xFF" "pqrb"s, {{"ab"}}},
    });
}

TEST(WordPerfect42Reader, HiddenGroups) {
    // State 1 marks a line that ends with the comment still open, state 3 a line delivered when
    // the comment closes. A comment at the start of a line gives lines of its own; one that opens
    // after text is dropped up to the line end, yet "abc" gets state 1 if the comment is still
    // open there. Margin blanks do not count as text: "*Key" comes without them and the 5 blanks
    // follow in the next line. A toggle does count, so "hid" disappears.
    run_cases(read_wordperfect42_line, {
        {"a comment on lines of its own",
         "text\x0A\xF2\x01\x02\x03\x04*Key\x0A" "hidden\xF2\x0A" "after"s,
         {{"text"}, {"*Key", 1}, {"hidden", 3}, {""}, {"after"}}},
        {"a comment inside a line", "abc\xF2\x01\x02\x03\x04" "hid\xF2" "def\x0A" "g"s, {{"abcdef"}, {"g"}}},
        {"a comment that opens in a line and runs past its end",
         "abc\xF2\x01\x02\x03\x04" "hid\x0A" "den\xF2" "def"s, {{"abc", 1}, {"den", 3}, {"def"}}},
        {"a comment after the margin blanks starts its line",
         "\xC0\x0A\x46\x0F\x46\xC0\x0A\xF2\x01\x02\x03\x04*Key\xF2\x0A" "t"s,
         {{""}, {"*Key", 3}, {b5}, {b5 + "t"}}},
        {"codes inside a comment are still read", "\xF2\x01\x02\x03\x04*K\x9D" "ey\x9C\xF2"s, {{"*K\x02" "ey\x02", 3}}},
        {"a toggle before a comment keeps the line, and the toggle",
         "\x9D\xF2\x01\x02\x03\x04hid\xF2" "word\x9C\x0A" "t"s, {{"\x02" "word\x02"}, {"t"}}},
    });
}

TEST(WordPerfect42Reader, DocumentEndingInsideACode) {
    // The text before the cut is still delivered and the incomplete code adds nothing to it. With
    // 0xF2 the group counts as open as soon as its first byte is read, so even an empty line comes
    // back with state 1.
    run_cases(read_wordperfect42_line, {
        {"inside a margin code", "ab\xC0\x0A\x46"s, {{"ab"}}},
        {"inside a code running to its copy", "ab\x0A" "cd\xF1zzzz"s, {{"ab"}, {"cd"}}},
        {"inside a code of fixed length", "ab\xC9zzz"s, {{"ab"}}},
        {"inside a comment's header: the comment is open", "ab\xF2\x01"s, {{"ab", 1}}},
        {"inside the header of a comment at a line start", "ab\x0A\xF2"s, {{"ab"}, {"", 1}}},
        {"inside 0xD1", "ab\xD1\xFF\xFF"s, {{"ab"}}},
    });
}

TEST(WordPerfect42Reader, LongLinesStopAt300Bytes) {
    // Leaves room for exactly one more byte in a line of 300.
    const std::string long_text(299, 'a');
    // Each addition needs more than that byte: the indent from column 0 to 255 asks for 255
    // blanks, the TAB at column 299 for 2, and the text for 3. What does not fit is lost, not
    // carried into the next line.
    for (const std::string& code : {"\xCC\x00\xFF\xCC"s, "\x09"s, "xyz"s}) {
        const auto got = read_all(read_wordperfect42_line, long_text + code + "\x0A" "next");
        // The checks below index both lines, so a wrong count has to stop the test here.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].text.size(), 300u);
        EXPECT_EQ(got[1].text, "next");
    }
}

// ---------------------------------------------------------------- 5.0

TEST(WordPerfect50Reader, Attributes) {
    // 0xC3 switches an attribute on and 0xC4 switches it off, with the attribute number between
    // two copies of the code. Both deliver the same toggle byte, and numbers without one disappear
    // together with their code.
    run_cases(read_wordperfect50_line, {
        {"bold 12", "\xC3\x0C\xC3" "word\xC4\x0C\xC4"s, {{"\x02" "word\x02"}}},
        {"italics 8", "\xC3\x08\xC3" "word\xC4\x08\xC4"s, {{"\x19" "word\x19"}}},
        {"shadow 9", "\xC3\x09\xC3" "word\xC4\x09\xC4"s, {{"\x18" "word\x18"}}},
        {"underline 14", "\xC3\x0E\xC3" "word\xC4\x0E\xC4"s, {{"\x13" "word\x13"}}},
        {"other attributes give nothing",
         "\xC3\x01\xC3" "a\xC3\x0B\xC3" "b\xC3\x0D\xC3" "c\xC4\x00\xC4" "d\xC3\x0F\xC3"s, {{"abcd"}}},
    });
}

TEST(WordPerfect50Reader, ExtendedCharacters) {
    // The code carries the character number first and the set second: 0x17 0x01 is character 23 of
    // set 1. A result equal to a toggle byte or to ESC gets an ESC (0x1B) in front, so that 0x02
    // as a character is not taken for bold. The 0x0A from set 5 comes without ESC and does not end
    // the line.
    run_cases(read_wordperfect50_line, {
        {"set 1 character 23", "a\xC0\x17\x01\xC0" "b"s, {{"a\xE1" "b"}}},
        {"a pair not in the table", "a\xC0\x18\x01\xC0" "b\xC0\x00\x02\xC0" "c"s, {{"abc"}}},
        {"a character that is a toggle byte stays a character", "\xC0\x08\x05\xC0"s, {{"\x1B\x02"}}},
        {"ESC too", "\xC0\x16\x06\xC0"s, {{"\x1B\x1B"}}},
        {"one of each set",
         "\xC0\x8B\x01\xC0\xC0\x2F\x03\xC0\xC0\x15\x04\xC0\xC0\x13\x05\xC0\xC0\x24\x06\xC0\xC0\x04\x07\xC0\xC0\x32\x08\xC0"s,
         {{"\x98\xD8\xFC\x0A\xF8\xFB\xEA"}}},
    });
    // Tries all 65536 combinations, so a stray mapping outside the expected 159 would show as well
    // as a lost one.
    std::size_t pairs = 0;
    for (int set = 0; set < 256; ++set)
        for (int number = 0; number < 256; ++number)
            if (wordperfect50_character(static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(set)) != 0) ++pairs;
    EXPECT_EQ(pairs, 159u);
    // Ties the reported table size to the pairs the lookup can really find; an entry listed twice
    // would raise this number but not the count above.
    EXPECT_EQ(wordperfect50_character_count(), 159u);
}

TEST(WordPerfect50Reader, TabsIndentsAndMargins) {
    // Tab and indent codes carry the old and the new column as words, low byte first, and their
    // difference counts, not the column reached so far: 15 less 10 gives 5 blanks after "ab". A
    // negative difference removes columns, 13 less 15 taking "cd" off "abcd". Margins are in units
    // of 120 to a column, so 1800 less 1200 gives 5 blanks, while the 20 units from 1200 to 1180
    // give none. Bit 0x10 in the tab's first data byte fills with dots.
    run_cases(read_wordperfect50_line, {
        {"TAB is dropped", "a\x09" "b"s, {{"ab"}}},
        {"tab from column 10 to 15", "ab\xC1\x00\x0A\x00\x00\x00\x0F\x00\xC1" "c"s, {{"ab     c"}}},
        {"tab with dot leader", "ab\xC1\x10\x0A\x00\x00\x00\x0F\x00\xC1" "c"s, {{"ab.....c"}}},
        {"a tab backwards backs up", "abcd\xC1\x00\x0F\x00\x00\x00\x0D\x00\xC1" "x"s, {{"abx"}}},
        {"indent from 10 to 15",
         "\xC2\x00\x00\x00\x0A\x00\x00\x00\x0F\x00\xC2" "ab\x0D" "cd\x0A" "ef"s, {{b5 + "ab"}, {b5 + "cd"}, {"ef"}}},
        {"0xC6 ends the indent",
         "\xC2\x00\x00\x00\x0A\x00\x00\x00\x0F\x00\xC2" "a\x0D\xC6\x00\x00\x00\x00\xC6" "b\x0D" "c"s,
         {{b5 + "a"}, {b5 + "b"}, {"c"}}},
        {"margin from 1200 to 1800 units", "\xD0\x01\x0C\x00\xB0\x04\x00\x00\x08\x07\x00\x00\x0C\x00\x01\xD0\x0A" "x"s,
         {{""}, {b5 + "x"}}},
        {"a margin change of less than a column", "\xD0\x01\x0C\x00\xB0\x04\xB0\x04\x9C\x04\x9C\x04\x0C\x00\x01\xD0\x0A" "x"s,
         {{""}, {"x"}}},
        {"line ends that drop the indent",
         "\xC2\x00\x00\x00\x0A\x00\x00\x00\x0F\x00\xC2" "a\x8C" "b\x90" "c\x91" "d\x0C" "e"s,
         {{b5 + "a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
        {"line ends that keep it",
         "\xC2\x00\x00\x00\x0A\x00\x00\x00\x0F\x00\xC2" "a\x0B" "b\x94" "c\x95" "d"s,
         {{b5 + "a"}, {b5 + "b"}, {b5 + "c"}, {b5 + "d"}}},
        {"hard space, hyphens", "a\xA0" "b\xA9" "c\xAA" "d\xAB" "e\xAD" "f\xAE" "g"s,
         {{"a b-c-"}, {"d-"}, {"e-"}, {"f-"}, {"g"}}},
    });
}

TEST(WordPerfect50Reader, CodesAreSkippedWhole) {
    // The 0xC5 inside the 0xC7 code shows that a fixed-length code is passed by its length and its
    // data is not scanned for codes. A group's length word counts the bytes after itself, closing
    // code included: in the 0xD1 group, 5 covers "zzz", the subfunction and the final 0xD1.
    run_cases(read_wordperfect50_line, {
        {"fixed lengths", "a\xC5zzz\xC5" "b\xC7zzzz\xC5\xC7" "c"s, {{"abc"}}},
        {"codes to the next equal byte", "a\xC8zz\xC8" "b\xCFz\xCF" "c\xDCzz\xDC" "d\xFFzz\xFF" "e"s, {{"abcde"}}},
        {"groups by their length word", "a\xD1\x00\x05\x00zzz\x00\xD1" "b\xDB\x03\x02\x00z\xDB" "c"s, {{"abc"}}},
        {"page format groups other than margins", "a\xD0\x02\x04\x00zz\x02\xD0" "b"s, {{"ab"}}},
        {"a group that is not a comment", "a\xD9\x01\x04\x00zz\x01\xD9" "b"s, {{"ab"}}},
    });
    // The same check as for 4.2 with the 5.0 set of bytes.
    std::string dropped;
    for (int c = 0; c < 0xC0; ++c) {
        // Differs from the 4.2 list: TAB, 0x9C, 0x9D, 0xAF and 0xB0 are dropped here, 0x8C, 0x90
        // and 0x91 end a line, and 0x94 and 0x95 are line ends instead of underline toggles.
        const bool kept = (c >= 0x0A && c <= 0x0D) || (c >= 0x20 && c <= 0x7E) || c == 0x8C || c == 0x90 ||
                          c == 0x91 || c == 0x94 || c == 0x95 || c == 0xA0 || (c >= 0xA9 && c <= 0xAB) ||
                          c == 0xAD || c == 0xAE;
        if (!kept) dropped += static_cast<char>(c);
    }
    EXPECT_EQ(read_all(read_wordperfect50_line, "a" + dropped + "b"), std::vector<Delivered>{{"ab"}});
}

// A comment group around `text`: code, subfunction 2, length, three bytes,
// the text, then length, subfunction and code again.
std::string comment(const std::string& text) {
    // Counts what follows the length word: 3 header bytes, the text, and 4 trailer bytes made of
    // the repeated word, subfunction and code. For "hid" that is 10, so the word itself contains a
    // 0x0A that must not be taken for a line end.
    const std::size_t length = 3 + text.size() + 4;
    const std::string word{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    return "\xD9\x02"s + word + "\x00\x00\x00"s + text + word + "\x02\xD9"s;
}

TEST(WordPerfect50Reader, Comments) {
    // A length whose low byte is '*' would look like a keyword line if the
    // trailer were read as text.
    const std::string star_text = "*Key\x0A" + std::string(29, 'x') + "\x0A";
    // 5 bytes of keyword line, 29 of filler and a line end make 35, and 7 more give 42, the code
    // of '*'. The check guards the case against edits that change the length.
    ASSERT_EQ(comment(star_text)[2], '*');
    // Codes with data bytes inside the comment.
    const std::string coded = "*K\xC3\x0C\xC3" "ey\xC4\x0C\xC4\xC0\x17\x01\xC0\x0A" "more"s;
    // Lines get the same states as in 4.2, but the end of the comment comes from its length. When
    // the text ends in a hard return, the trailer closes an empty line with state 3. In the last
    // case the length 0x40 reaches past the end of the data, so the group stays open and "den"
    // keeps state 1.
    run_cases(read_wordperfect50_line, {
        {"on lines of its own", "text\x0A" + comment("*Key\x0A" "more") + "\x0A" "after",
         {{"text"}, {"*Key", 1}, {"more", 3}, {""}, {"after"}}},
        {"ending in a hard return", comment(star_text) + "after",
         {{"*Key", 1}, {std::string(29, 'x'), 1}, {"", 3}, {"after"}}},
        {"with codes inside", comment(coded) + "after",
         {{"*K\x02" "ey\x02\xE1", 1}, {"more", 3}, {"after"}}},
        {"inside a line", "abc" + comment("hid") + "def\x0A" "g", {{"abcdef"}, {"g"}}},
        {"opening in a line and running past its end", "abc" + comment("hid\x0A" "den") + "def",
         {{"abc", 1}, {"den", 3}, {"def"}}},
        {"after the margin blanks", "\xD0\x01\x0C\x00\xB0\x04\x00\x00\x08\x07\x00\x00\x0C\x00\x01\xD0\x0A"s +
                                        comment("*Key") + "\x0A" "t",
         {{""}, {"*Key", 3}, {b5}, {b5 + "t"}}},
        {"a toggle before a comment keeps the line, and the toggle",
         "\xC3\x0C\xC3" + comment("hid") + "word\xC4\x0C\xC4\x0A" "t", {{"\x02" "word\x02"}, {"t"}}},
        {"a comment whose length runs past the end", "ab\xD9\x02\x40\x00\x00\x00\x00" "hid\x0A" "den"s,
         {{"ab", 1}, {"den", 1}}},
    });
}

TEST(WordPerfect50Reader, DocumentEndingInsideACode) {
    // A comment counts as open once its length word is complete: with 0x10 0x00 the line gets
    // state 1, with 0x10 alone it stays 0. After a group length of 255 that reaches past the end,
    // the "zz" behind it must not appear as text.
    run_cases(read_wordperfect50_line, {
        {"inside an attribute", "ab\xC3\x0C"s, {{"ab"}}},
        {"inside a character", "ab\x0A" "cd\xC0\x17"s, {{"ab"}, {"cd"}}},
        {"inside a group's length word", "ab\xD1\x00\x05"s, {{"ab"}}},
        {"inside a comment's header: the comment is open", "ab\xD9\x02\x10\x00\x00"s, {{"ab", 1}}},
        {"inside a comment's length word: not known to be one", "ab\xD9\x02\x10"s, {{"ab"}}},
        {"a group length past the end is not followed", "ab\xD1\x00\xFF\x00zz"s, {{"ab"}}},
        {"inside a margin group", "ab\xD0\x01\x0C\x00\xB0\x04"s, {{"ab"}}},
        {"inside a code to the next equal byte", "ab\xE5zzzz"s, {{"ab"}}},
    });
}

TEST(WordPerfect50Reader, LongFillsStopAt300Bytes) {
    // Both codes ask for 65535 blanks, the word 0xFFFF less 0. The first line keeps "ab" and 298
    // blanks and loses "cd"; in the second the indent fills the whole line.
    const auto got = read_all(read_wordperfect50_line,
                              "ab\xC1\x00\x00\x00\x00\x00\xFF\xFF\xC1" "cd\x0A" "\xC2\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\xC2" "x"s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "ab" + std::string(298, ' '));
    EXPECT_EQ(got[1].text.size(), 300u);
}

// ---------------------------------------------------------------- prefix

std::string prefix(std::uint32_t offset, char product = 1, char type = 0x0A, char encryption = 0) {
    // Builds 16 bytes: 4 of signature, 4 of text offset and 8 single fields. Text can therefore
    // start at offset 16 at the earliest.
    std::string p = "\xFFWPC"s;
    // Low byte first: an offset of 1000 is stored as 0xE8 0x03 0x00 0x00.
    for (int i = 0; i < 4; ++i) p += static_cast<char>((offset >> (8 * i)) & 0xFF);
    // Product and type land at bytes 8 and 9, the version at 10 and 11, encryption at 12. The
    // cases that patch p[10] and p[11] rely on these places.
    p += std::string{product, type, 0, 1, encryption, 0, 0, 0};
    return p;
}

TEST(WordPerfectPrefix, AcceptsDocumentsAndRefusesTheRest) {
    struct PrefixCase {
        const char* name;
        std::string file;
        bool valid;
        // Compared for accepted files only.
        std::int64_t offset;
    };
    const std::string body = "*Key\x0A" "text"s;
    // Each refused prefix differs from the accepted one in a single field, so the refusal can be
    // put down to that field. An offset at or past the end is no ground for refusal.
    const std::vector<PrefixCase> cases = {
        {"a document", prefix(16) + body, true, 16},
        {"text further on", prefix(20) + "abcd" + body, true, 20},
        {"any version", [&] { auto p = prefix(16); p[10] = 2; p[11] = 1; return p + body; }(), true, 16},
        {"text offset at the very end", prefix(16), true, 16},
        {"a 4.2 document", "\xCB\x0A\x01\xF6\x01\xCB" "Hello, world\x0A"s, false, 0},
        {"wrong signature", [&] { auto p = prefix(16); p[2] = 'Q'; return p + body; }(), false, 0},
        {"another product", prefix(16, 2) + body, false, 0},
        {"not a document", prefix(16, 1, 0x0B) + body, false, 0},
        {"encrypted", prefix(16, 1, 0x0A, 5) + body, false, 0},
        {"offset past the end: no text, but a document", prefix(1000) + body, true, 1000},
        {"shorter than a prefix", "\xFFWPC\x10\x00"s, false, 0},
        {"empty", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceStream source;
        source.open_bytes(wp_test::bytes_of(c.file));
        // A value that no case expects, so an accepted file whose offset was not written is
        // noticed.
        std::int64_t offset = -1;
        EXPECT_EQ(check_wordperfect_prefix(source, offset), c.valid);
        if (c.valid) {
            EXPECT_EQ(offset, c.offset);
        }
        // Holds for refused files too: the check has to go back to the start, whatever it read, so
        // that the caller can try another format on the same source.
        EXPECT_EQ(source.source_position(), 0);
    }
}

TEST(WordPerfect50Reader, ReadsFromTheTextOffset) {
    // The prefix takes 16 bytes and the bold code with "zzzzz" another 8, so the text begins at
    // 24. Reading from 16 instead would put a toggle and the filler in front of "*Key".
    const std::string file = prefix(24) + "\xC3\x0C\xC3zzzzz" "*Key\x0A" "Hello"s;
    SourceStream source;
    source.open_bytes(wp_test::bytes_of(file));
    std::int64_t offset = 0;
    ASSERT_TRUE(check_wordperfect_prefix(source, offset));
    EXPECT_EQ(read_all(read_wordperfect50_line, file, offset), (std::vector<Delivered>{{"*Key"}, {"Hello"}}));
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// ---------------------------------------------------------------- seeks

struct Step {
    // Its position is where the next line starts, the place a later seek goes to.
    Delivered line;
    // A copy of the whole state, including the fields that a resumed pass does not restore.
    ReaderState after;
};

std::vector<Step> read_steps(ReadSourceLine reader, const std::string& document) {
    SourceStream source;
    source.open_bytes(wp_test::bytes_of(document));
    ReaderState state;
    state.start_pass();
    SourceLine line;
    std::vector<Step> steps;
    // The limit ends the loop if a reader stops consuming input.
    while (steps.size() < 1000 && reader(source, state, line) != 0)
        steps.push_back({{std::string(line.view()), state.value, source.source_position()}, state});
    return steps;
}

// The second pass seeks to the line after a keyword and restores only the
// reader_state saved with it; the layout carries on and the hidden-group
// bookkeeping is whatever the previous entry left. Reading on from any line
// end must still deliver what the first pass saw, inside comments too.
void check_reading_after_seeks(ReadSourceLine reader, const std::string& document) {
    const auto steps = read_steps(reader, document);
    // Without lines the loops below would check nothing and pass.
    ASSERT_FALSE(steps.empty());
    // Pairs each line end k with the state left by each line j, so a reader that relied on
    // leftover group data would fail for some pair.
    for (std::size_t k = 0; k < steps.size(); ++k) {
        for (std::size_t j = 0; j < steps.size(); ++j) {
            SourceStream source;
            source.open_bytes(wp_test::bytes_of(document));
            source.seek_source(steps[k].line.position);
            ReaderState state = steps[j].after; // left over from another line
            // These three fields are put back from line k; everything else in the state still
            // belongs to line j.
            state.value = steps[k].after.value;
            state.left_margin = steps[k].after.left_margin;
            state.current_indent = steps[k].after.current_indent;
            const auto rest = wp_test::read_rest(reader, source, state);
            // For the last line this list is empty: reading on at the end of the document must
            // deliver nothing.
            std::vector<Delivered> want;
            for (std::size_t i = k + 1; i < steps.size(); ++i) want.push_back(steps[i].line);
            ASSERT_EQ(rest, want) << "after line " << k << " with the group left by line " << j;
        }
    }
}

std::string comment50(const std::string& text) {
    // The same layout as comment() above: 3 header bytes, the text and 4 trailer bytes.
    const std::size_t length = 3 + text.size() + 4;
    const std::string word{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    return "\xD9\x02"s + word + "\x00\x00\x00"s + text + word + "\x02\xD9"s;
}

TEST(WordPerfect50Reader, ReadingOnAfterASeekIntoAComment) {
    // A keyword line just before the trailer, whose length byte is '*'.
    const std::string last_line = std::string(29, 'x') + "\x0A*Key\x0A";
    // 29 filler bytes, a line end and the 5 bytes of "*Key" with its own make 35, plus 7 gives 42.
    // After a seek past "*Key" the next byte is then this '*', which a reader that had lost the
    // group's end would deliver as a new keyword line.
    ASSERT_EQ(comment50(last_line)[2], '*');
    // Covers line ends before, inside, between and after comments, a comment with codes in its
    // text, and one that opens in the middle of a line.
    check_reading_after_seeks(read_wordperfect50_line,
                              "text\x0A" + comment50("*One\x0Amore\x0A*Two\x0A") + "after\x0A" + comment50(last_line) +
                                  "between\x0A" + comment50("*K\xC3\x0C\xC3" "ey\xC4\x0C\xC4\x0A" "x\xC0\x17\x01\xC0\x0A") +
                                  "in a line " + comment50("hidden\x0A*Three\x0A") + " goes on\x0A" "end");
}

TEST(WordPerfect42Reader, ReadingOnAfterASeek) {
    // The same check for 4.2, where a comment ends at the next 0xF2 and has no length to be found
    // again after a seek.
    check_reading_after_seeks(read_wordperfect42_line,
                              "text\x0A\xF2\x01\x02\x03\x04*One\x0Amore\x0A*Two\x0A\xF2\x0A" "after\x0A"
                              "in a line\xF2\x01\x02\x03\x04hidden\x0A*Three\x0A\xF2 goes on\x0A" "end"s);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// ---------------------------------------------------------------- damage

// Whatever the bytes, a reader ends: every call consumes input, no line
// passes 300 bytes, and the sanitizer build sees no read outside the data.
void check_ends_cleanly(const std::string& document) {
    // Both readers get the same bytes, so each also meets documents of the other format.
    for (ReadSourceLine reader : {read_wordperfect42_line, read_wordperfect50_line}) {
        const auto lines = read_all(reader, document);
        // A line costs at least one byte, so there cannot be more lines than bytes. A reader that
        // stood still would run into the call limit of read_rest and fail here.
        ASSERT_LE(lines.size(), document.size());
        std::int64_t last = 0;
        for (const auto& l : lines) {
            ASSERT_LE(l.text.size(), SourceLine::capacity);
            // Starting from 0, this requires even the first line, empty or not, to move the source
            // forward.
            ASSERT_GT(l.position, last);
            last = l.position;
        }
    }
}

TEST(WordPerfectReaders, DamagedDocumentsEndCleanly) {
    // Mostly codes, group headers and line ends, so that codes cut short,
    // huge lengths and unbalanced comments all come up.
    const std::string likely = "\xC0\xC1\xC2\xC3\xC4\xC6\xCC\xD0\xD1\xD9\xD9\xF2\xF2\xE5\x02\x01\x0A\x0D\xFF\xAA"s;
    // The fixed seed gives the same documents on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 159, the empty document included. About half the bytes are then
        // drawn from the likely ones, where 0xD9 and 0xF2 stand twice to open more comments.
        std::string document(random() % 160, '\0');
        for (char& c : document)
            c = random() % 2 ? likely[random() % likely.size()] : static_cast<char>(random() % 256);
        check_ends_cleanly(document);
        // A failed ASSERT leaves just the helper it stands in, so the test has to ask for it. It
        // then prints the document and stops at the first bad one.
        if (HasFatalFailure()) {
            ADD_FAILURE() << "document " << show(document);
            return;
        }
    }
}

TEST(WordPerfectReaders, CorpusDocumentsCutAnywhereEndCleanly) {
    int files = 0;
    for (const char* name : {"wp42/testWordPerfect_42.doc", "wp50/testWordPerfect_50.doc", "wp50/testWordPerfect.wpd"}) {
        const std::filesystem::path path = std::filesystem::path(KIV_CORPUS) / name;
        std::ifstream file(path, std::ios::binary);
        // An absent document is passed over; the test is skipped only if none of the three can be
        // opened.
        if (!file) continue;
        std::ostringstream s;
        s << file.rdbuf();
        const std::string document = s.str();
        // Begins with the empty document and grows by 5 bytes, so the cuts fall inside codes as
        // well as between them.
        for (std::size_t cut = 0; cut <= document.size(); cut += 5) {
            check_ends_cleanly(document.substr(0, cut));
            ASSERT_FALSE(HasFatalFailure()) << name << " cut at " << cut;
        }
        ++files;
    }
    if (files == 0) GTEST_SKIP() << "no WordPerfect documents in " << KIV_CORPUS;
}

// clang-format on

} // namespace
} // namespace kiv
