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

TEST(LineRecoder, AnswersAsTheFullWayDoes) {
    const NibbleTables old_tables = tables_of(" etaoinshrdlcum", "xwfgypbvkjzEHIS");
    struct Case {
        const char* a;
        const char* b;
        std::string text;
        bool answers;
    };
    const Case cases[] = {
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "the quick brown fox", true}, // same tables
        {"mucldrhsnioate ", "SIHEzjkvbpygfwx", "the quick brown fox", true}, // both reversed
        {"etaoinshrdlcum ", "xwfgypbvkjzEHIS", "a line, with ~ literals", true},
        {" etaoinshrdlcuw", "xmfgypbvkjzEHIS", "summer", true},            // m goes to table B
        {" etaoinshrdlcuw", "xmfgypbvkjzEHIS", "the rest", true},          // a line without m
        {" etaoinshrdlcum", "xwfgypbvkjzEHI~", "a ~ tilde", true},         // a literal joins table B
        {"ABCDEFGHIJKLMNO", "PQRSTUVWXYZ0123", "a line that grows", true}, // all literals now
        // 510 one-nibble characters become literals: the full way cuts them.
        {"ABCDEFGHIJKLMNO", "PQRSTUVWXYZ0123", std::string(510, 'e'), false},
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "", true},
        {" etaoinshrdlcum", "xwfgypbvkjzEHIS", "odd", true}, // padding nibble
        {" etaoinshrdlcuw", "xmfgypbvkjzEHIS", "mod", true}, // padding after a change
    };
    for (const Case& c : cases) {
        const NibbleTables new_tables = tables_of(c.a, c.b);
        const CodeMap codes = make_code_map(new_tables);
        const Bytes stored = stored_of(c.text, old_tables);
        Bytes out(LineRecoder::room);
        const LineRecoder recoder(old_tables, codes);
        const int length = recoder.recode(stored, out.data());
        ASSERT_EQ(length >= 0, c.answers) << c.text << " " << c.a;
        if (c.answers) {
            out.resize(std::size_t(length));
            EXPECT_EQ(out, full_way(stored, old_tables, codes)) << c.text;
            EXPECT_EQ(out, stored_of(c.text, new_tables)) << c.text;
        }
    }
}

TEST(LineRecoder, RefusesNulAndCutCodes) {
    const NibbleTables t = tables_of(" etaoinshrdlcum", "xwfgypbvkjzEHIS");
    // Both ways of re-encoding: the same tables, and tables where every
    // character changes its code's length.
    for (const NibbleTables& to : {t, tables_of("xwfgypbvkjzEHIS", " etaoinshrdlcum")}) {
        const CodeMap codes = make_code_map(to);
        const LineRecoder recoder(t, codes);
        const Bytes cases[] = {
            {0xFF, 0x00}, // a literal NUL
            {0x12, 0xFF}, // ends after 0xF 0xF
            {0x1F, 0xF4}, // ends inside a literal
        };
        for (const Bytes& stored : cases) {
            Bytes out(LineRecoder::room);
            EXPECT_LT(recoder.recode(stored, out.data()), 0);
        }
        // A table holding NUL: its code decodes a NUL, which ends the line.
        NibbleTables with_nul = t;
        with_nul.table_a[3] = 0;
        const LineRecoder nul_recoder(with_nul, codes);
        Bytes out(LineRecoder::room);
        EXPECT_LT(nul_recoder.recode(Bytes{0x13}, out.data()), 0);
    }
}

// Random tables (some with a byte in both, as only a damaged file has)
// and random stored bytes: wherever the recoder answers, the full way
// gives the same bytes; and it answers for every line of no NUL that
// ends between codes and still fits.
TEST(LineRecoder, MatchesTheFullWayOnRandomLines) {
    std::mt19937 rng(24);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    int answered = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> pool(60);
        for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<std::uint8_t>(32 + i);
        std::shuffle(pool.begin(), pool.end(), rng);
        NibbleTables old_tables;
        std::copy_n(pool.begin(), 15, old_tables.table_a.begin());
        std::copy_n(pool.begin() + 15, 15, old_tables.table_b.begin());
        if (round % 5 == 0) old_tables.table_b[rng() % 15] = old_tables.table_a[rng() % 15];
        NibbleTables new_tables = old_tables;
        std::shuffle(new_tables.table_a.begin(), new_tables.table_a.end(), rng);
        std::shuffle(new_tables.table_b.begin(), new_tables.table_b.end(), rng);
        for (int moved = int(rng() % 4); moved > 0; --moved)
            std::swap(new_tables.table_a[rng() % 15], new_tables.table_b[rng() % 15]);
        if (round % 7 == 0) { // table A made anew
            std::shuffle(pool.begin(), pool.end(), rng);
            std::copy_n(pool.begin(), 15, new_tables.table_a.begin());
        }
        const CodeMap codes = make_code_map(new_tables);
        const LineRecoder recoder(old_tables, codes);
        Bytes stored(rng() % 256);
        if (round % 3 == 0) {
            for (auto& b : stored) b = byte();
        } else if (round % 3 == 1) {
            // The old tables' characters only, a literal now and then.
            std::string text(rng() % 300, ' ');
            for (auto& c : text) {
                const auto i = rng() % 31;
                c = char(i == 30 ? (rng() % 40 == 0 ? 0x7E : old_tables.table_a[0])
                                 : (i < 15 ? old_tables.table_a[i] : old_tables.table_b[i - 15]));
            }
            stored = stored_of(text, old_tables);
        } else {
            std::string text;
            for (std::size_t i = 0; i < stored.size(); ++i) text.push_back(char(rng() % 62 + 30));
            stored = stored_of(text, old_tables);
        }
        std::string text;
        const DecodeStatus status = decode_line(stored, old_tables, text);
        const Bytes full = full_way(stored, old_tables, codes);
        const bool fits = !encode_line_until_full(text, codes).truncated;
        Bytes out(LineRecoder::room);
        const int length = recoder.recode(stored, out.data());
        if (status == DecodeStatus::ok && fits) {
            EXPECT_GE(length, 0) << "round " << round;
        }
        if (length < 0) continue;
        ++answered;
        out.resize(std::size_t(length));
        ASSERT_EQ(out, full) << "round " << round;
    }
    EXPECT_GT(answered, 150);
}

} // namespace
} // namespace kiv
