// The merge's line recoder against the full way (decode with the old
// tables, encode with the new codes): equal wherever it answers, and
// answering for the lines whose codes keep their lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "merge/line_recoder.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

NibbleTables tables_of(const char* a, const char* b) {
    NibbleTables t;
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        t.table_a[i] = static_cast<std::uint8_t>(a[i]);
        t.table_b[i] = static_cast<std::uint8_t>(b[i]);
    }
    return t;
}

Bytes full_way(const Bytes& stored, const NibbleTables& old_tables, const CodeMap& codes) {
    std::string text;
    (void)decode_line(stored, old_tables, text);
    const EncodedLine e = encode_line_until_full(text, codes);
    return {e.stored().begin(), e.stored().end()};
}

Bytes stored_of(std::string_view text, const NibbleTables& t) {
    const EncodedLine e = encode_line(text, make_code_map(t));
    return {e.stored().begin(), e.stored().end()};
}

TEST(LineRecoder, AnswersWhenCodesKeepTheirLengths) {
    const NibbleTables old_tables = tables_of(" etaoinshrdlcum", "xwfgypbvkjzEHIS");
    struct Case {
        const char* a;
        const char* b;
        std::string text;
        bool answers;
    };
    const Case cases[] = {
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "the quick brown fox", true},   // same tables
        {"mucldrhsnioate ", "SIHEzjkvbpygfwx", "the quick brown fox", true}, // both reversed
        {"etaoinshrdlcum ", "xwfgypbvkjzEHIS", "a line, with ~ literals", true},
        {" etaoinshrdlcuw", "xmfgypbvkjzEHIS", "summer", false},  // m goes to table B
        {" etaoinshrdlcuw", "xmfgypbvkjzEHIS", "the rest", true},  // a line without m
        {" etaoinshrdlcum", "xwfgypbvkjzEHI~", "a ~ tilde", false}, // a literal joins table B
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "", true},
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "odd", true},  // padding nibble
    };
    for (const Case& c : cases) {
        const NibbleTables new_tables = tables_of(c.a, c.b);
        const CodeMap codes = make_code_map(new_tables);
        const Bytes stored = stored_of(c.text, old_tables);
        Bytes out(stored.size());
        const LineRecoder recoder(old_tables, codes);
        ASSERT_EQ(recoder.recode(stored, out.data()), c.answers) << c.text << " " << c.a;
        if (c.answers) {
            EXPECT_EQ(out, full_way(stored, old_tables, codes)) << c.text;
            EXPECT_EQ(out, stored_of(c.text, new_tables)) << c.text;
        }
    }
}

TEST(LineRecoder, RefusesNulAndCutCodes) {
    const NibbleTables t = tables_of(" etaoinshrdlcum", "xwfgypbvkjzEHIS");
    const CodeMap codes = make_code_map(t);
    const LineRecoder recoder(t, codes);
    const Bytes cases[] = {
        {0xFF, 0x00},        // a literal NUL
        {0x12, 0xFF},        // ends after 0xF 0xF
        {0x1F, 0xF4},        // ends inside a literal
    };
    for (const Bytes& stored : cases) {
        Bytes out(stored.size());
        EXPECT_FALSE(recoder.recode(stored, out.data()));
    }
    // A table holding NUL: its code decodes a NUL, which ends the line.
    NibbleTables with_nul = t;
    with_nul.table_a[3] = 0;
    const LineRecoder nul_recoder(with_nul, codes);
    Bytes out(1);
    EXPECT_FALSE(nul_recoder.recode(Bytes{0x13}, out.data()));
}

// Random tables (some with a byte in both, as only a damaged file has)
// and random stored bytes: wherever the recoder answers, the full way
// gives the same bytes; and it answers for every canonical line when the
// new tables only reorder the old ones within each table.
TEST(LineRecoder, MatchesTheFullWayOnRandomLines) {
    std::mt19937 rng(24);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    int answered = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> pool(60);
        for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<std::uint8_t>(32 + i);
        std::shuffle(pool.begin(), pool.end(), rng);
        NibbleTables old_tables;
        std::copy_n(pool.begin(), 15, old_tables.table_a.begin());
        std::copy_n(pool.begin() + 15, 15, old_tables.table_b.begin());
        const bool damaged = round % 5 == 0;
        if (damaged) old_tables.table_b[rng() % 15] = old_tables.table_a[rng() % 15];
        NibbleTables new_tables = old_tables;
        std::shuffle(new_tables.table_a.begin(), new_tables.table_a.end(), rng);
        std::shuffle(new_tables.table_b.begin(), new_tables.table_b.end(), rng);
        const bool moved = round % 3 == 0;
        if (moved) std::swap(new_tables.table_a[rng() % 15], new_tables.table_b[rng() % 15]);
        const CodeMap codes = make_code_map(new_tables);
        const LineRecoder recoder(old_tables, codes);
        const bool canonical = round % 2 == 1;
        Bytes stored(rng() % 256);
        if (!canonical) {
            for (auto& b : stored) b = byte();
        } else {
            std::string text;
            for (std::size_t i = 0; i < stored.size(); ++i) text.push_back(char(rng() % 62 + 30));
            stored = stored_of(text, old_tables);
        }
        Bytes out(stored.size());
        const bool answers = recoder.recode(stored, out.data());
        if (canonical && !damaged && !moved) {
            EXPECT_TRUE(answers) << "round " << round;
        }
        if (!answers) continue;
        ++answered;
        ASSERT_EQ(out, full_way(stored, old_tables, codes)) << "round " << round;
    }
    EXPECT_GT(answered, 50);
}

} // namespace
} // namespace kiv
