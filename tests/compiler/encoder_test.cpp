// The compiler stores every text line through its LineEncoder, which must
// give what the library's encode_line gives; encode_line's packing takes a
// shortcut when a line cannot reach the 255-byte limit. Both are checked
// byte for byte against a plain rendering of the encoding rule, on random
// lines from short to far too long.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compiler/line_encoder.hpp"
#include "format/nibble_code.hpp"

namespace kiv {
namespace {

// The rule as written: n bytes begun, a pending low half, and the
// per-class conditions that leave a character out.
std::vector<std::uint8_t> reference_encode(std::string_view line, const CodeMap& codes, bool& truncated) {
    std::vector<std::uint8_t> b;
    bool pending = false;
    truncated = false;
    for (char ch : line) {
        const auto c = static_cast<std::uint8_t>(ch);
        const CharCode code = codes[c];
        const std::size_t n = b.size();
        if (code.code_class == CodeClass::one_nibble) {
            if (pending) {
                b.back() = static_cast<std::uint8_t>(b.back() | code.index);
                pending = false;
            } else if (n < 255) {
                b.push_back(static_cast<std::uint8_t>(code.index << 4));
                pending = true;
            } else {
                truncated = true;
            }
        } else if (code.code_class == CodeClass::two_nibbles) {
            if (n >= 255) {
                truncated = true;
            } else if (pending) {
                b.back() |= 0x0F;
                b.push_back(static_cast<std::uint8_t>(code.index << 4));
            } else {
                b.push_back(static_cast<std::uint8_t>(0xF0 | code.index));
            }
        } else {
            if (n >= 254) {
                truncated = true;
            } else if (pending) {
                b.back() |= 0x0F;
                b.push_back(static_cast<std::uint8_t>(0xF0 | (c >> 4)));
                b.push_back(static_cast<std::uint8_t>((c & 0x0F) << 4));
            } else {
                b.push_back(0xFF);
                b.push_back(c);
            }
        }
    }
    if (pending) b.back() |= 0x0F;
    return b;
}

TEST(Encoder, MatchesTheRuleOnRandomLines) {
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        CharCounts counts{};
        for (auto& c : counts) c = static_cast<std::uint32_t>(random() % 50);
        const CodeMap codes = make_code_map(build_tables(counts));
        // Lines mostly of frequent characters, some of rare ones.
        const std::size_t length = random() % 260;
        std::string line;
        const int rare_percent = static_cast<int>(random() % 100);
        for (std::size_t i = 0; i < length; ++i) {
            const bool rare = static_cast<int>(random() % 100) < rare_percent;
            line += static_cast<char>(rare ? 1 + random() % 255 : 'a' + random() % 26);
        }
        bool truncated = false;
        const auto expected = reference_encode(line, codes, truncated);
        const EncodedLine got = encode_line(line, codes);
        ASSERT_EQ(std::vector<std::uint8_t>(got.stored().begin(), got.stored().end()), expected) << round;
        ASSERT_EQ(got.truncated, truncated) << round;

        // The pair encoder, into a buffer whose bytes past the stored ones
        // must not matter.
        const LineEncoder encoder(codes);
        std::vector<std::uint8_t> out(LineEncoder::room, 0xA5);
        const LineEncoder::Result pair = encoder.encode(line, out.data());
        ASSERT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + pair.length), expected) << round;
        ASSERT_EQ(pair.truncated, truncated) << round;
    }
}

} // namespace
} // namespace kiv
