// Whole WordPerfect sources through the real kivcomp: help directives kept
// in comments, attributes, extended characters and layout blanks as they
// end up in the help file, and the 5.0 prefix check refusing a 4.2 file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/help_dump.hpp"

namespace kiv {
namespace {

using namespace std::string_literals;
using test::Scratch;
using Files = std::vector<std::string>;

std::string comment50(const std::string& text) {
    const std::size_t length = 3 + text.size() + 4;
    const std::string word{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    return "\xD9\x02"s + word + "\x00\x00\x00"s + text + word + "\x02\xD9"s;
}

std::string comment42(const std::string& text) {
    return "\xF2\x01\x02\x03\x04"s + text + "\xF2"s;
}

std::string document50(const std::string& text) {
    // Prefix, then a few bytes of document area before the text.
    return "\xFFWPC\x18\x00\x00\x00\x01\x0A\x00\x00\x00\x00\x00\x00"
           "\xC3\x0C\xC3zzzzz"s +
           text;
}

// A comment's closing code ends its line, so a comment on a line of its own
// followed by a hard return leaves an empty text line after it.
TEST(KivcompWordPerfect, Version50Golden) {
    // The comment before the second entry ends just before its trailer,
    // whose length byte is '*': the second pass, which seeks to the line
    // after *Second, must not take it for a keyword line (which would give
    // the third entry the second one's text).
    const std::string second = std::string(26, 'x') + "\x0A*Second\x0A"s;
    ASSERT_EQ(comment50(second)[2], '*');
    Scratch s;
    s.write("help.src", document50(comment50("*Print\x0A*PRINT") +
                                   "\x0A"
                                   "The \xC3\x0C\xC3print\xC4\x0C\xC4 command, \xC3\x08\xC3"
                                   "also\xC4\x08\xC4 \xC3\x0E\xC3under\xC4\x0E\xC4.\x0A"
                                   "Na\xC0\x17\x01\xC0ve\xC1\x00\x0A\x00\x00\x00\x0F\x00\xC1"
                                   "tab\x0D"
                                   "soft return\x0A"s +
                                   comment50("%embedded") +
                                   "\x0A"
                                   "text"s +
                                   comment50("not shown") + " goes on\x0A" + comment50("]my notes") +
                                   "\x0A"
                                   "\xD0\x01\x0C\x00\xB0\x04\x00\x00\x08\x07\x00\x00\x0C\x00\x01\xD0\x0A"
                                   "indented\x0A"s +
                                   comment50(second) +
                                   "second text\x0A"
                                   "last\x0A"s +
                                   comment50("*Third") + "third text"));
    const auto run = s.kivcomp({"help", "/P5"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "\nExpecting WORDPERFECTtm V5.0 format input\n"
              "\nMaximum number of keywords = 100000\n"
              "\nWARNING: Possible duplicate:[Print][PRINT]\n");
    EXPECT_EQ(s.files(), (Files{"help.KIV", "help.src"}));
    EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
              "variant 0 keywords 5 max_keyword_length 0\n"
              "[embedded] block 0 lines 10 start 4\n"
              "[Print] block 0 lines 10 start 0\n"
              "[PRINT] block 0 lines 10 start 0\n"
              "[Second] block 1 lines 2 start 0\n"
              "[Third] block 2 lines 1 start 0\n"
              "block 0\n"
              "  | \n"
              "  | The <B>print<B> command, <I>also<I> <U>under<U>.\n"
              "  | Na\\xE1ve     tab\n"
              "  | soft return\n"
              "  | \n"
              "  | text goes on\n"
              "  ] my notes\n"
              "  | \n"
              "  | \n"
              "  |      indented\n"
              "block 1\n"
              "  |      second text\n"
              "  |      last\n"
              "block 2\n"
              "  |      third text\n");
}

TEST(KivcompWordPerfect, Version42Golden) {
    Scratch s;
    s.write("help.src", comment42("*Topic") +
                            "\x0A"
                            "\xC0\x0A\x46\x0F\x46\xC0"
                            "\x9D"
                            "Bold\x9C and \x94under\x95\x0A"
                            "tab\x09"
                            "col\xC4\x80\x00\x23\xC4"
                            "dots\x0A"
                            "hidden"s +
                            comment42("gone") + " not\x0A" +
                            comment42("!a comment\x0A"
                                      "*Next") +
                            "\x0A"
                            "next text"s);
    const auto run = s.kivcomp({"help", "/p"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "\nExpecting WORDPERFECTtm V4.2 format input\n"
              "\nMaximum number of keywords = 100000\n");
    EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
              "variant 0 keywords 2 max_keyword_length 0\n"
              "[Next] block 1 lines 2 start 0\n"
              "[Topic] block 0 lines 4 start 0\n"
              "block 0\n"
              "  | \n"
              "  | <B>Bold<B> and <U>under\n"
              "  |      tab   col......dots\n"
              "  |      hidden not\n"
              "block 1\n"
              "  | \n"
              "  |      next text\n");
}

TEST(KivcompWordPerfect, PrefixCheckRefusesA42Document) {
    Scratch s;
    s.write("help.src",
            "*Topic\x0A"
            "text\x0A"s);
    const auto run = s.kivcomp({"help", "/P5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "\nExpecting WORDPERFECTtm V5.0 format input\n"
              "\nPROBLEM: Input file is not a WORDPERFECTtm V5.0 document\n\n");
    EXPECT_EQ(s.files(), Files{"help.src"});
    // The same source as 4.2 compiles.
    EXPECT_EQ(s.kivcomp({"help", "/P"}).status, 0);
}

TEST(KivcompWordPerfect, TextOffsetPastTheEndFindsNoKeywords) {
    Scratch s;
    // A sound prefix whose text would begin at 0x1000 in a 26-byte file.
    s.write("help.src",
            "\xFFWPC\x00\x10\x00\x00\x01\x0A\x00\x01\x00\x00\x00\x00"
            "*Topic\x0A"
            "text"s);
    const auto run = s.kivcomp({"help", "/P5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("FATAL ERROR: No keywords found"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("PROBLEM"), std::string::npos) << run.out;
    EXPECT_EQ(s.files(), Files{"help.src"});
}

} // namespace
} // namespace kiv
