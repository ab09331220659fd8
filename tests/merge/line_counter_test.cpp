// The merge's line counter against decoding each line and counting its
// characters: random tables (a NUL among them now and then) and random
// stored bytes, each line counted with a weight of its own.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "merge/line_counter.hpp"

namespace kiv {
namespace {

TEST(LineCounter, CountsWhatDecodingGives) {
    std::mt19937 rng(2424);
    for (int round = 0; round < 100; ++round) {
        NibbleTables tables;
        for (auto& c : tables.table_a) c = static_cast<std::uint8_t>(rng() % 64);
        for (auto& c : tables.table_b) c = static_cast<std::uint8_t>(rng() % 64 + 1);
        if (round % 2 == 0) tables.table_a[rng() % 15] = 0;
        LineCounter counter(tables);
        CharCounts expected{};
        const CodeMap codes = make_code_map(tables);
        for (int line = 0; line < 20; ++line) {
            std::vector<std::uint8_t> stored(rng() % 256);
            for (auto& b : stored) b = static_cast<std::uint8_t>(rng());
            if (line % 2 == 0) {
                // Characters of the tables only (no literals, now and then
                // a NUL): the lines the counter takes without its chain.
                std::string text(rng() % 200, ' ');
                for (auto& c : text) {
                    const auto i = rng() % 31;
                    c = char(i == 30 ? (rng() % 50 == 0 ? 0x7F : tables.table_a[0])
                                     : (i < 15 ? tables.table_a[i] : tables.table_b[i - 15]));
                }
                const EncodedLine e = encode_line(text, codes);
                stored.assign(e.stored().begin(), e.stored().end());
            }
            const auto weight = static_cast<std::uint32_t>(1 + rng() % 3);
            std::string text;
            (void)decode_line(stored, tables, text);
            for (std::uint32_t w = 0; w < weight; ++w) count_line(expected, text);
            counter.add(stored, weight);
        }
        CharCounts got{};
        got[7] = 5; // taken counts add to what is there
        expected[7] += 5;
        counter.take(got);
        ASSERT_EQ(got, expected) << "round " << round;
        counter.take(got); // nothing is left to add
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

} // namespace
} // namespace kiv
