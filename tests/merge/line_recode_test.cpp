// The merge's line codec against the help file library's: for random
// tables and stored lines (heavy in 0xF nibbles, NUL characters in the
// tables, lines cut inside a code) LineDecoder gives decode_line's
// characters, and for random lines and code maps (lines that outgrow 255
// bytes included) LineEncoder gives encode_line_until_full's bytes.
#include "merge/line_recode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

kiv::NibbleTables random_tables(std::mt19937& rng, bool with_nul) {
    kiv::NibbleTables t;
    for (auto& c : t.table_a) c = std::uint8_t(rng());
    for (auto& c : t.table_b) c = std::uint8_t(rng());
    if (with_nul) (rng() % 2 ? t.table_a : t.table_b)[rng() % 15] = 0;
    return t;
}

TEST(LineRecode, DecodeMatchesTheLibrary) {
    std::mt19937 rng(6);
    char out[kiv::max_decoded_chars];
    std::string want;
    for (int round = 0; round < 2000; ++round) {
        const kiv::NibbleTables tables = random_tables(rng, round % 5 == 0);
        const kiv::LineDecoder decoder(tables);
        for (int line = 0; line < 10; ++line) {
            std::vector<std::uint8_t> stored(rng() % 256);
            const unsigned f_share = rng() % 4;  // how often a nibble is 0xF
            for (auto& b : stored) {
                unsigned hi = rng() % 16, lo = rng() % 16;
                if (rng() % 4 < f_share) hi = 15;
                if (rng() % 4 < f_share) lo = 15;
                b = std::uint8_t(hi << 4 | lo);
            }
            (void)kiv::decode_line(stored, tables, want);
            const std::size_t n = decoder.decode(stored, out);
            ASSERT_EQ(std::string(out, n), want) << "round " << round;
        }
    }
}

TEST(LineRecode, EncodeMatchesTheLibrary) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const kiv::CodeMap codes = kiv::make_code_map(random_tables(rng, false));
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
