// Decoding and re-encoding text lines for the merge. The decoder takes a
// byte of two table A characters in one step and falls back to nibbles
// for the rest; the encoder packs a whole line first and keeps the result
// when it fits, which is then what the character-by-character rule gives.
#include "merge/line_recode.hpp"

#include <bit>
#include <cstring>

namespace kiv {

std::size_t decode_text(std::span<const std::uint8_t> stored, const NibbleTables& tables,
                        char* out) {
    const std::uint8_t* p = stored.data();
    const std::size_t total = stored.size() * 2;  // nibbles
    auto nibble = [p](std::size_t k) -> unsigned {
        const std::uint8_t byte = p[k / 2];
        return k % 2 == 0 ? unsigned(byte >> 4) : unsigned(byte & 0x0F);
    };
    std::size_t k = 0;
    std::size_t m = 0;
    while (k < total) {
        if (k % 2 == 0) {
            const std::uint8_t byte = p[k / 2];
            if ((byte & 0xF0) != 0xF0 && (byte & 0x0F) != 0x0F) {
                const std::uint8_t first = tables.table_a[byte >> 4];
                const std::uint8_t second = tables.table_a[byte & 0x0F];
                if (first == 0) return m;
                out[m++] = char(first);
                if (second == 0) return m;
                out[m++] = char(second);
                k += 2;
                continue;
            }
        }
        const unsigned v = nibble(k++);
        std::uint8_t c = 0;
        if (v < 15) {
            c = tables.table_a[v];
        } else {
            if (k == total) break;  // padding
            const unsigned w = nibble(k++);
            if (w < 15) {
                c = tables.table_b[w];
            } else {
                if (total - k < 2) return m;  // the code is cut short
                const unsigned high = nibble(k++);
                const unsigned low = nibble(k++);
                c = std::uint8_t(high * 16 + low);
            }
        }
        if (c == 0) return m;
        out[m++] = char(c);
    }
    return m;
}

namespace {

// Packs a line with no limit, at most two bytes a character; `out` needs
// eight bytes of room past the end, since each step stores a whole word.
std::size_t pack(std::string_view line, const CodeMap& codes, std::uint8_t* out) {
    std::uint64_t pending = 0;  // nibbles not yet stored, lowest last
    unsigned bits = 0;          // 0 or 4 between characters
    std::size_t n = 0;
    for (const char ch : line) {
        const auto c = std::uint8_t(ch);
        const CharCode code = codes[c];
        const unsigned kind = unsigned(code.code_class);
        const unsigned length = 4u << (kind - 1);
        const std::uint64_t v = kind == 1   ? code.index
                                : kind == 2 ? (0xF0u | code.index)
                                            : (0xFF00u | c);
        pending = (pending << length) | v;
        bits += length;
        // The pending bits at the top of a big-endian word; only whole bytes
        // count, the rest is stored again by the next step.
        std::uint64_t word = pending << (64 - bits);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        std::memcpy(out + n, &word, sizeof word);
        n += bits / 8;
        bits %= 8;
        pending &= (std::uint64_t{1} << bits) - 1;
    }
    if (bits == 4) out[n++] = std::uint8_t((pending << 4) | 0x0F);
    return n;
}

} // namespace

EncodedLine encode_text(std::string_view line, const CodeMap& codes) {
    if (line.size() <= max_decoded_chars) {
        std::uint8_t packed[2 * max_decoded_chars + 8];
        const std::size_t length = pack(line, codes, packed);
        // Every prefix of a line that fits whole fits too, so the stopping
        // rule drops nothing and the bytes are the same.
        if (length <= max_stored_line) {
            EncodedLine out;
            std::memcpy(out.bytes.data(), packed, length);
            out.length = std::uint8_t(length);
            return out;
        }
    }
    return encode_line_until_full(line, codes);
}

} // namespace kiv
