// Keyword order: the examples that decide how stored files are sorted.
#include <gtest/gtest.h>

#include "format/collation.hpp"

namespace kiv {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Collation, ExamplesCompareAsDocumented) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"-Print", "print", 0},
        {"print", "PRINT", 0},
        {"-Print", "PRINT", 0},
        {"#define", "define", 0},
        {"#define", "defined", -1},
        {"++", "+", 1}, // punctuation only: compared whole
        {"++", "++", 0},
        {"++", "a", -1},   // '+' weighs below letters
        {"a b", "ab", -1}, // space weighs 1
        {"abc", "ab", 1},
        {"9", "A", -1},
        {"\x98", "X", 0}, // y with diaeresis weighs as X
        {"\x98", "Y", -1},
        {"\xE7", "\xE1", 1}, // 0xE7 weighs 0xA9, 0xE1 0xA1
        {"\xE1", "A", 1},
        {"\xE1", "B", -1},
        {"\x84", "a", 0}, // accented letter with its base
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compare_keywords(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(compare_keywords(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Collation, WeightTableSpotValues) {
    EXPECT_EQ(keyword_weights[0x00], 0x00);
    EXPECT_EQ(keyword_weights[' '], 0x01);
    EXPECT_EQ(keyword_weights[0x98], 0xC0);
    EXPECT_EQ(keyword_weights[0xE7], 0xA9);
    EXPECT_EQ(keyword_weights['0'], 0x95);
    EXPECT_EQ(keyword_weights['z'], 0xC2);
    EXPECT_EQ(keyword_weights[0xFF], 0x93);
}

} // namespace
} // namespace kiv
