// The nibble code: the worked examples, the 255-byte truncation rule, the
// tie rule of table building, and the decoder on damaged bytes.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "format/nibble_code.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Table A starts ' ', 'e'; table B starts 'x'; everything else fills the
// rest with bytes that the examples do not use.
NibbleTables example_tables() {
    NibbleTables t;
    const char a[] = " etaoinshrdlcum";
    const char b[] = "xwfgypbvkjzEHIS";
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        t.table_a[i] = static_cast<std::uint8_t>(a[i]);
        t.table_b[i] = static_cast<std::uint8_t>(b[i]);
    }
    return t;
}

Bytes encode(std::string_view line, const NibbleTables& t, bool* truncated = nullptr) {
    const EncodedLine e = encode_line(line, make_code_map(t));
    if (truncated != nullptr) {
        *truncated = e.truncated;
    }
    return {e.stored().begin(), e.stored().end()};
}

TEST(NibbleCode, WorkedExamples) {
    const NibbleTables t = example_tables();
    struct Case {
        std::string line;
        Bytes stored;
    };
    const Case cases[] = {
        {"e Q", {0x10, 0xFF, 0x51}}, {"ex", {0x1F, 0x0F}},       {"e", {0x1F}}, {"", {}},
        {"xe", {0xF0, 0x1F}},        {"eQ", {0x1F, 0xF5, 0x1F}}, // literal after a pending half
        {"Qe", {0xFF, 0x51, 0x1F}},                              // a leading literal: 0xFF then the byte
        {"exe", {0x1F, 0x01}},
    };
    for (const auto& c : cases) {
        bool truncated = true;
        EXPECT_EQ(encode(c.line, t, &truncated), c.stored) << c.line;
        EXPECT_FALSE(truncated);
        std::string decoded;
        EXPECT_EQ(decode_line(c.stored, t, decoded), DecodeStatus::ok);
        EXPECT_EQ(decoded, c.line);
    }
}

TEST(NibbleCode, LiteralsBeyondTheLimitAreLeftOut) {
    const NibbleTables t = example_tables();
    const std::string literals(200, 'Q');
    bool truncated = false;
    Bytes stored = encode(literals, t, &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(stored.size(), 254u);
    std::string decoded;
    ASSERT_EQ(decode_line(stored, t, decoded), DecodeStatus::ok);
    EXPECT_EQ(decoded, std::string(127, 'Q'));

    // A one-nibble character may still begin the 255th byte after the cut,
    // and a second one fills its low half; a third no longer fits.
    stored = encode(literals + "ee e", t, &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(stored.size(), 255u);
    ASSERT_EQ(decode_line(stored, t, decoded), DecodeStatus::ok);
    EXPECT_EQ(decoded, std::string(127, 'Q') + "ee");

    // A two-nibble character needs a byte of its own.
    stored = encode(literals + "x", t, &truncated);
    EXPECT_EQ(stored.size(), 255u);
    ASSERT_EQ(decode_line(stored, t, decoded), DecodeStatus::ok);
    EXPECT_EQ(decoded, std::string(127, 'Q') + "x");
}

TEST(NibbleCode, LineOfOneNibbleCharactersFillsTheLimitExactly) {
    const NibbleTables t = example_tables();
    bool truncated = true;
    const Bytes stored = encode(std::string(255, 'e'), t, &truncated);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(stored.size(), 128u);
    EXPECT_EQ(stored.back(), 0x1F);
}

TEST(NibbleCode, RandomLinesRoundTrip) {
    const NibbleTables t = example_tables();
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        std::string line(rng() % 120, ' ');
        for (auto& c : line) {
            c = static_cast<char>(1 + rng() % 255);
        }
        bool truncated = true;
        const Bytes stored = encode(line, t, &truncated);
        ASSERT_FALSE(truncated);
        std::string decoded;
        ASSERT_EQ(decode_line(stored, t, decoded), DecodeStatus::ok);
        ASSERT_EQ(decoded, line);
    }
}

TEST(NibbleCode, TablesByCountWithLowerByteWinningTies) {
    CharCounts counts{};
    // 'e' most frequent; then 14 letters of count 5; then 'a'..'c' and 'Z'
    // tie at count 3 across the A/B boundary.
    counts['e'] = 100;
    const std::string fives = "nmlkjihgfdopqr";
    for (const char c : fives) {
        counts[static_cast<std::uint8_t>(c)] = 5;
    }
    counts['c'] = 3;
    counts['b'] = 3;
    counts['Z'] = 3;
    counts['a'] = 3;
    const NibbleTables t = build_tables(counts);
    EXPECT_EQ(t.table_a[0], 'e');
    EXPECT_EQ(t.table_a[1], 'd'); // the lowest of the fives
    EXPECT_EQ(t.table_a[14], 'r');
    EXPECT_EQ(t.table_b[0], 'Z'); // 0x5A before 'a' 0x61
    EXPECT_EQ(t.table_b[1], 'a');
    EXPECT_EQ(t.table_b[2], 'b');
    EXPECT_EQ(t.table_b[3], 'c');
    EXPECT_EQ(t.table_b[4], 0x00); // unused values fill the rest by byte value
    EXPECT_EQ(t.table_b[5], 0x01);
}

TEST(NibbleCode, CountsComeFromLines) {
    CharCounts counts{};
    count_line(counts, "abba");
    count_line(counts, "\xFF");
    EXPECT_EQ(counts['a'], 2u);
    EXPECT_EQ(counts['b'], 2u);
    EXPECT_EQ(counts[0xFF], 1u);
    const NibbleTables t = build_tables(counts);
    EXPECT_EQ(t.table_a[0], 'a');
    EXPECT_EQ(t.table_a[1], 'b');
    EXPECT_EQ(t.table_a[2], 0xFF);
    EXPECT_EQ(t.table_a[3], 0x00);
}

TEST(NibbleCode, EmptyCountsGiveFullTables) {
    const NibbleTables t = build_tables(CharCounts{});
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        EXPECT_EQ(t.table_a[i], i);
        EXPECT_EQ(t.table_b[i], nibble_table_size + i);
    }
}

TEST(NibbleCode, DecoderOnDamagedBytes) {
    NibbleTables t = example_tables();
    std::string out;
    struct Case {
        Bytes stored;
        DecodeStatus status;
        std::string text;
    };
    const Case cases[] = {
        {{0xFF}, DecodeStatus::incomplete_code, ""},        // literal without its byte
        {{0x0F, 0xF5}, DecodeStatus::incomplete_code, " "}, // literal cut after one nibble
        {{0x1F, 0xFF}, DecodeStatus::incomplete_code, "e"},
        {{0xF0}, DecodeStatus::ok, "x"},
        {{0xFF, 0x00, 0x11}, DecodeStatus::nul_character, ""}, // a literal NUL ends the line
        {{0x11, 0xFF, 0x00}, DecodeStatus::nul_character, "ee"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_line(c.stored, t, out), c.status);
        EXPECT_EQ(out, c.text);
    }
    // 255 bytes of one-nibble codes decode to 510 characters: the caller
    // decides what to do with lines longer than any writer produces.
    const Bytes longest(255, 0x11);
    EXPECT_EQ(decode_line(longest, t, out), DecodeStatus::ok);
    EXPECT_EQ(out, std::string(510, 'e'));
    // A table holding NUL (short sources fill tables with unused values).
    t.table_a[2] = 0;
    EXPECT_EQ(decode_line(Bytes{0x12}, t, out), DecodeStatus::nul_character);
    EXPECT_EQ(out, "e");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The merge's encoder codes the same bytes while a line fits, but stops at
// the first character that does not fit, where the compiler's goes on.
TEST(NibbleCode, UntilFullStopsAtTheFirstMisfit) {
    const NibbleTables t = example_tables();
    const CodeMap codes = make_code_map(t);
    for (const std::string line : {"e Q", "ex", "e", "", "xe", "eQ", "Qe", "exe"}) {
        const EncodedLine both = encode_line(line, codes);
        const EncodedLine merge = encode_line_until_full(line, codes);
        EXPECT_EQ(std::vector<std::uint8_t>(merge.stored().begin(), merge.stored().end()),
                  std::vector<std::uint8_t>(both.stored().begin(), both.stored().end()))
            << line;
        EXPECT_FALSE(merge.truncated);
    }
    struct Case {
        std::string line;
        std::size_t length;
        bool truncated;
        std::size_t kept; // characters that decode back
    };
    const Case cases[] = {
        {std::string(128, 'Q') + "e", 254, true, 127},  {std::string(510, 'e'), 255, false, 510},
        {std::string(511, 'e'), 255, true, 510},        {std::string(509, 'e') + "x", 255, true, 509},
        {std::string(508, 'e') + "x", 255, false, 509},
    };
    for (const auto& c : cases) {
        const EncodedLine e = encode_line_until_full(c.line, codes);
        EXPECT_EQ(e.length, c.length) << c.line.size();
        EXPECT_EQ(e.truncated, c.truncated) << c.line.size();
        std::string decoded;
        EXPECT_EQ(decode_line(e.stored(), t, decoded), DecodeStatus::ok);
        EXPECT_EQ(decoded, c.line.substr(0, c.kept));
    }
    // The compiler's rule keeps the class 1 character after the misfit.
    EXPECT_EQ(encode_line(std::string(128, 'Q') + "e", codes).length, 255);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

NibbleTables random_tables(std::mt19937& rng, bool with_nul) {
    NibbleTables t;
    for (auto& c : t.table_a) c = static_cast<std::uint8_t>(rng());
    for (auto& c : t.table_b) c = static_cast<std::uint8_t>(rng());
    if (with_nul) (rng() % 2 ? t.table_a : t.table_b)[rng() % 15] = 0;
    return t;
}

// The byte-at-a-time decoder against the nibble-at-a-time one: random
// tables and stored lines, heavy in 0xF nibbles, NUL characters in the
// tables, lines cut inside a code.
TEST(NibbleCode, LineDecoderMatchesDecodeLine) {
    std::mt19937 rng(6);
    char out[max_decoded_chars];
    std::string want;
    std::string got;
    for (int round = 0; round < 2000; ++round) {
        const NibbleTables tables = random_tables(rng, round % 5 == 0);
        const LineDecoder decoder(tables);
        for (int line = 0; line < 10; ++line) {
            Bytes stored(rng() % 256);
            const unsigned f_share = rng() % 4; // how often a nibble is 0xF
            for (auto& b : stored) {
                unsigned hi = rng() % 16, lo = rng() % 16;
                if (rng() % 4 < f_share) hi = 15;
                if (rng() % 4 < f_share) lo = 15;
                b = static_cast<std::uint8_t>(hi << 4 | lo);
            }
            const DecodeStatus status = decode_line(stored, tables, want);
            std::size_t n = 0;
            ASSERT_EQ(decoder.decode(stored, out, n), status) << "round " << round;
            ASSERT_EQ(std::string(out, n), want) << "round " << round;
            ASSERT_EQ(decoder.decode(stored, got), status) << "round " << round;
            ASSERT_EQ(got, want) << "round " << round;
        }
    }
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The merge's rule as written: nibbles one at a time, stopping at the
// first code that would not fit with its padding.
Bytes reference_until_full(std::string_view line, const CodeMap& codes, bool& truncated) {
    std::vector<unsigned> nibbles;
    nibbles.reserve(2 * max_stored_line + 4);
    truncated = false;
    for (const char ch : line) {
        const auto c = static_cast<std::uint8_t>(ch);
        const CharCode code = codes[c];
        const unsigned literal[] = {0xF, 0xF, unsigned(c) >> 4, c & 0x0Fu};
        const unsigned two[] = {0xF, code.index};
        const unsigned one[] = {code.index};
        const std::span<const unsigned> more = code.code_class == CodeClass::one_nibble ? std::span<const unsigned>(one)
                                               : code.code_class == CodeClass::two_nibbles
                                                   ? std::span<const unsigned>(two)
                                                   : std::span<const unsigned>(literal);
        if ((nibbles.size() + more.size() + 1) / 2 > max_stored_line) {
            truncated = true;
            break;
        }
        nibbles.insert(nibbles.end(), more.begin(), more.end());
    }
    if (nibbles.size() % 2 == 1) nibbles.push_back(0xF);
    Bytes out;
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    }
    return out;
}

// encode_line_until_full packs a whole line when it fits; random lines and
// code maps, short ones of table characters and long ones of rare
// characters that outgrow 255 bytes, against the rule.
TEST(NibbleCode, UntilFullMatchesTheRuleOnRandomLines) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const CodeMap codes = make_code_map(random_tables(rng, false));
        for (int l = 0; l < 10; ++l) {
            const std::size_t length = rng() % 3 == 0 ? rng() % (max_decoded_chars + 1) : rng() % 200;
            const unsigned spread = 1 + rng() % 256;
            std::string line(length, ' ');
            for (auto& c : line) c = static_cast<char>(rng() % spread);
            bool truncated = false;
            const Bytes want = reference_until_full(line, codes, truncated);
            const EncodedLine got = encode_line_until_full(line, codes);
            ASSERT_EQ(Bytes(got.stored().begin(), got.stored().end()), want) << "round " << round;
            ASSERT_EQ(got.truncated, truncated) << "round " << round;
        }
    }
}

} // namespace
} // namespace kiv
