// The conversion of formatter output into help text, the names of a NAME
// section and the help-source lines kivman writes, on small inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/man_names.hpp"
#include "tools/man_source.hpp"
#include "tools/man_text.hpp"

namespace kiv {

namespace {

using Lines = std::vector<std::string>;

} // namespace

// Every case compares the whole list of lines, so an extra or a missing line fails too. In the
// expected text a toggle byte both opens and closes its run: 0x02 for bold, 0x13 for underline,
// 0x19 for italic.
TEST(ManText, ConvertsAttributesCharactersAndTabs) {
    struct Case {
        const char* what;
        std::string rendered;
        Lines lines;
    };
    // Literals are split after an escape wherever a hex digit follows: "\x02bold" in one piece
    // would be read as the byte 0x2b and "old". In the tab case "a" takes column 0 and seven
    // blanks follow, so "b" lands in column 8 and "c" in column 16.
    const Case cases[] = {
        {"overstrike bold", "l\bls\bs -l", {"\x02ls\x02 -l"}},
        {"overstrike underline",
         "_\bf_\bi_\bl_\be",
         {"\x13"
          "file"
          "\x13"}},
        {"bold and underline", "_\bx\bx", {"\x02\x13x\x13\x02"}},
        {"bold run keeps its blank",
         "a\ba b\bb",
         {"\x02"
          "a b"
          "\x02"}},
        {"bold then underline",
         "B\bB_\bu",
         {"\x02"
          "B"
          "\x02\x13u\x13"}},
        {"SGR",
         "\x1b[1mbold\x1b[0m \x1b[4mul\x1b[24m \x1b[3mit\x1b[m",
         {"\x02"
          "bold"
          "\x02 \x13ul\x13 \x19it\x19"}},
        {"tabs to columns of eight", "a\tb\tc", {"a       b       c"}},
        {"code page 437 and stand-ins",
         "caf\xc3\xa9 \xe2\x80\x90 \xe2\x80\x98q\xe2\x80\x99 \xe2\x80\xa2 \xe2\x82\xac \xe2\x86\x92 \xe4\xb8\xad",
         {"caf\x82 - 'q' \xf9 EUR -> ?"}},
        {"box drawing kept", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", {"\xda\xc4\xbf"}},
        {"control codes never become characters",
         "a\x02"
         "b\x13"
         "c\x07"
         "d\x7f",
         {"abcd"}},
        {"other escape sequences dropped",
         "a\x1b[2Jb\x1b"
         "7c",
         {"abc"}},
        {"blank lines inside kept, at the ends dropped", "\n\nx\n\n\ny  \n\n", {"x", "", "", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(convert_rendered(c.rendered), c.lines) << c.what;
}

TEST(ManText, LongLinesWrapWithinTheLimitAndLoseNothing) {
    struct Case {
        std::string rendered;
        std::size_t limit;
    };
    // The limit counts toggle bytes as well as characters: at 6, a line holding a bold pair has
    // room for four characters.
    const Case cases[] = {
        {"aaaa bbbb cccc dddd eeee ffff", 10},
        {"abcdefghijklmnopqrstuvwxyz", 8},            // no blank: cut anywhere, keep all
        {"x\bxx\bxx\bx y\by z\bz w\bw v\bv u\bu", 6}, // bold runs closed and reopened
    };
    for (const Case& c : cases) {
        const Lines lines = convert_rendered(c.rendered, c.limit);
        EXPECT_GT(lines.size(), 1u) << c.rendered;
        std::string words;
        for (const std::string& l : lines) {
            EXPECT_LE(l.size(), c.limit) << c.rendered;
            // This counts bold toggles, not nesting: one byte opens and closes, so an even count
            // means the run was closed.
            int depth = 0; // every line closes what it opens
            for (char ch : l) depth += ch == toggle_bold ? 1 : 0;
            EXPECT_EQ(depth % 2, 0) << l;
            // Blanks are left out on both sides, as a break may take the place of one.
            for (char ch : plain_text(l)) {
                if (ch != ' ') words += ch;
            }
        }
        // No case reaches 1000 bytes, so the first line of this second conversion is the whole
        // text unbroken.
        std::string expected;
        for (char ch : plain_text(convert_rendered(c.rendered, 1000).front())) {
            if (ch != ' ') expected += ch;
        }
        EXPECT_EQ(words, expected) << c.rendered;
    }
}

TEST(ManNames, FromTheNameSection) {
    struct Case {
        Lines lines;
        Lines names;
    };
    // Commas separate names and blanks do not, so "gcloud alpha compute" stays one name. A list
    // may run on to the next line, and without a dash the whole text counts as names. An unknown
    // heading gives an empty list.
    const Case cases[] = {
        {{"GZIP(1)", "", "\x02NAME", "       gzip, gunzip, zcat - compress or expand files", "", "\x02SYNOPSIS"},
         {"gzip", "gunzip", "zcat"}},
        {{"\x02NAME", "       gcloud alpha compute - manage", "       things",
          "\x02"
          "DESCRIPTION"},
         {"gcloud alpha compute"}},
        {{"NAME", "       one,", "       two -- both", "SEE ALSO"}, {"one", "two"}},
        {{"NAME", "       lonely", "DESCRIPTION"}, {"lonely"}},
        {{"NOMBRE", "       x - y"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names_from_page(c.lines), c.names) << c.lines.front();
}

TEST(ManSource, LinesAreEscapedAndNeverReadAsDirectives) {
    struct Case {
        std::string line;
        std::string source;
    };
    // A leading blank moves *, !, ? or ] out of the first column.
    const Case cases[] = {
        {"plain", "plain\r\n"},
        {"\x02"
         "bold"
         "\x02 \x13ul\x13 \x19it\x19",
         "\\2bold\\2 \\1ul\\1 \\3it\\3\r\n"},
        {"a\\b", "a\\\\b\r\n"},
        {"*star", " *star\r\n"},
        {"!bang", " !bang\r\n"},
        {"?query", " ?query\r\n"},
        {"]note", " ]note\r\n"},
        {"", "\r\n"},
    };
    for (const Case& c : cases) {
        std::string source;
        append_text_line(source, c.line);
        EXPECT_EQ(source, c.source) << c.line;
    }
    // Here the star is the directive itself, so no blank precedes it, but a backslash in the name
    // is still doubled.
    std::string keyword;
    append_keyword_line(keyword, "a\\b(1)");
    EXPECT_EQ(keyword, "*a\\\\b(1)\r\n");
}

} // namespace kiv
