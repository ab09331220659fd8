// The merge's line encoder against the help file library's: for random
// lines and code maps (lines that outgrow 255 bytes included) LineEncoder
// gives encode_line_until_full's bytes.
#include "merge/line_recode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

kiv::NibbleTables random_tables(std::mt19937& rng) {
    kiv::NibbleTables t;
    for (auto& c : t.table_a) c = std::uint8_t(rng());
    for (auto& c : t.table_b) c = std::uint8_t(rng());
    return t;
}

TEST(LineRecode, EncodeMatchesTheLibrary) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const kiv::CodeMap codes = kiv::make_code_map(random_tables(rng));
        const kiv::LineEncoder encoder(codes);
        for (int l = 0; l < 10; ++l) {
            // Short lines of table characters mostly fit; long ones of rare
            // characters outgrow 255 bytes and lose their tail.
            const std::size_t length =
                rng() % 3 == 0 ? rng() % (kiv::max_decoded_chars + 1) : rng() % 200;
            const unsigned spread = 1 + rng() % 256;
            std::string line(length, ' ');
            for (auto& c : line) c = char(rng() % spread);
            const kiv::EncodedLine want = kiv::encode_line_until_full(line, codes);
            const kiv::EncodedLine got = encoder.encode(line);
            ASSERT_EQ(got.length, want.length) << "round " << round;
            ASSERT_TRUE(std::equal(got.stored().begin(), got.stored().end(), want.stored().begin()))
                << "round " << round;
        }
    }
}

} // namespace
