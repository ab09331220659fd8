// The pair table and the packing loop. The bits gather at the top of a
// 64-bit word; after each pair its whole bytes go out as one big-endian
// store (up to 8 bytes, the ones past them rewritten by the next store), so
// the loop has no branch on how full the word is.
#include "compiler/line_encoder.hpp"

#include <bit>
#include <cstring>

namespace kiv {

namespace {

constexpr unsigned code_bits(std::uint32_t packed) {
    return (packed >> CodeMap::nibbles_shift) * 4;
}

inline void store_big_endian(std::uint8_t* out, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(out, &word, sizeof word);
}

} // namespace

LineEncoder::LineEncoder(const CodeMap& codes) : pairs_(65536), codes_(codes) {
    for (unsigned second = 0; second < 256; ++second) {
        const std::uint32_t b = codes.packed(static_cast<std::uint8_t>(second));
        const unsigned b_bits = code_bits(b);
        for (unsigned first = 0; first < 256; ++first) {
            const std::uint32_t a = codes.packed(static_cast<std::uint8_t>(first));
            const unsigned bits = code_bits(a) + b_bits;
            const std::uint32_t value = ((a & 0xFFFFu) << b_bits) | (b & 0xFFFFu);
            pairs_[first | second << 8] = bits > 24 ? split << 24 : bits << 24 | value;
        }
    }
}

LineEncoder::Result LineEncoder::encode(std::string_view line, std::uint8_t* out) const {
    const std::size_t size = line.size();
    // A line of at most 255 characters packs into at most 510 bytes; when
    // that comes to 254 or fewer, encode_line's checks never fail and it
    // gives these bytes too.
    if (size <= max_line_chars) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
        const std::uint32_t* pairs = pairs_.data();
        std::uint64_t word = 0; // pending bits, from the top
        unsigned bits = 0;      // how many (at most 7 between steps)
        std::size_t n = 0;
        std::size_t i = 0;
        auto put = [&](std::uint64_t code, unsigned length) {
            word |= code << (64 - bits - length);
            bits += length;
            store_big_endian(out + n, word);
            n += bits >> 3;
            word <<= bits & ~7u;
            bits &= 7u;
        };
        // Four characters a step while their codes fit the word whole
        // (48 bits at most; a pair of literals leaves the loop).
        for (; i + 4 <= size; i += 4) {
            const std::uint32_t first = pairs[p[i] | static_cast<unsigned>(p[i + 1]) << 8];
            const std::uint32_t second = pairs[p[i + 2] | static_cast<unsigned>(p[i + 3]) << 8];
            const unsigned first_length = first >> 24;
            const unsigned second_length = second >> 24;
            if ((first_length | second_length) == split) break;
            const std::uint64_t code =
                static_cast<std::uint64_t>(first & 0xFFFFFFu) << second_length | (second & 0xFFFFFFu);
            put(code, first_length + second_length);
        }
        for (; i + 2 <= size; i += 2) {
            const std::uint32_t pair = pairs[p[i] | static_cast<unsigned>(p[i + 1]) << 8];
            if (pair >> 24 == split) {
                for (const std::uint8_t c : {p[i], p[i + 1]}) {
                    const std::uint32_t code = codes_.packed(c);
                    put(code & 0xFFFFu, code_bits(code));
                }
                continue;
            }
            put(pair & 0xFFFFFFu, pair >> 24);
        }
        if (i < size) {
            const std::uint32_t code = codes_.packed(p[i]);
            put(code & 0xFFFFu, code_bits(code));
        }
        // Codes are whole nibbles: a half byte left over gets the 0xF pad.
        if (bits != 0) out[n++] = static_cast<std::uint8_t>(word >> 56 | 0x0F);
        if (n <= max_stored_line - 1) return {static_cast<std::uint8_t>(n), false};
    }
    const EncodedLine encoded = encode_line(line, codes_);
    std::memcpy(out, encoded.bytes.data(), encoded.length);
    return {encoded.length, encoded.truncated};
}

} // namespace kiv
