// The text search's matcher over decoded lines, without a help file:
// attribute codes take no column and are skipped inside a match, an
// escaped byte is a character, case and accents do not count, and a
// search again goes on behind the characters matched.
#include "viewer/line_matcher.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

struct FindCase {
    const char* what;
    std::string line;
    std::string text;
    bool found;
    std::size_t offset, column;
};

TEST(LineMatcher, FindsTheFirstMatchWithItsOffsetAndColumn) {
    const FindCase cases[] = {
        {"plain", "plain bold text", "BOLD", true, 6, 6},
        {"codes inside the match", "plain bo\x02ld\x02 text", "bold", true, 6, 6},
        {"codes before it take no column", "\x02\x13x bold", "bold", true, 4, 2},
        {"an escaped byte takes a column",
         "\x1B\x02"
         "ab",
         "ab", true, 2, 1},
        {"an escaped code is compared as a character",
         "\x1B\x02"
         "ab",
         "\x02"
         "a",
         true, 1, 0},
        {"accents do not count", "un caf\x82 noir", "CAFE", true, 3, 3},
        {"at the very end", "xyz", "yz", true, 1, 1},
        {"longer than the line", "abc", "abcd", false, 0, 0},
        {"a code in the line is no character", "ab\x02", "ab\x02", false, 0, 0},
        {"absent", "nothing here", "bold", false, 0, 0},
        {"empty text", "anything", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LineMatcher matcher(c.text);
        const auto m = matcher.find(c.line);
        ASSERT_EQ(m.has_value(), c.found);
        if (!m) continue;
        EXPECT_EQ(m->offset, c.offset);
        EXPECT_EQ(m->column, c.column);
    }
}

TEST(LineMatcher, SearchAgainGoesOnBehindTheMatch) {
    const std::string line = "bo\x02ld and BOLD, bold";
    const LineMatcher matcher("bold");
    const struct { std::size_t offset, column; } expected[] = {{0, 0}, {10, 9}, {16, 15}};
    LinePlace from;
    for (const auto& e : expected) {
        const auto m = matcher.find(line, from);
        ASSERT_TRUE(m.has_value()) << e.offset;
        EXPECT_EQ(m->offset, e.offset);
        EXPECT_EQ(m->column, e.column);
        from = matcher.behind(line, *m);
        EXPECT_EQ(from.column, e.column + 4);
    }
    EXPECT_EQ(from.offset, line.size());
    EXPECT_FALSE(matcher.find(line, from).has_value());
}

} // namespace
} // namespace kiv
