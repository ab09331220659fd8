// Re-encoding text lines for the merge: the encoder packs a whole line
// first and keeps the result when it fits, which is then what the
// character-by-character stopping rule gives.
#include "merge/line_recode.hpp"

#include <bit>
#include <cstring>

namespace kiv {

LineEncoder::LineEncoder(const CodeMap& codes) : codes_(codes) {
    for (unsigned c = 0; c < 256; ++c) {
        const CharCode code = codes[c];
        switch (code.code_class) {
        case CodeClass::one_nibble:
            packed_[c] = 1u << 18 | code.index;
            break;
        case CodeClass::two_nibbles:
            packed_[c] = 2u << 18 | 0xF0u | code.index;
            break;
        case CodeClass::literal:
            packed_[c] = 4u << 18 | 0xFF00u | c;
            break;
        }
    }
}

EncodedLine LineEncoder::encode(std::string_view line) const {
    EncodedLine out;
    if (line.size() <= max_decoded_chars) {
        // The bits wait in `pending` until 32 are there; they go out as a
        // big-endian word. Nibble counts are kept above bit 18 (bits 18-20).
        std::uint8_t packed[2 * max_decoded_chars + 8];
        std::uint64_t pending = 0;
        unsigned bits = 0;
        std::size_t n = 0;
        for (const char ch : line) {
            const std::uint32_t code = packed_[std::uint8_t(ch)];
            const unsigned length = (code >> 18) * 4;
            pending = pending << length | (code & 0xFFFFu);
            bits += length;
            if (bits >= 32) {
                bits -= 32;
                std::uint32_t word = std::uint32_t(pending >> bits);
                if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
                std::memcpy(packed + n, &word, sizeof word);
                n += 4;
            }
        }
        while (bits >= 8) {
            bits -= 8;
            packed[n++] = std::uint8_t(pending >> bits);
        }
        if (bits == 4) packed[n++] = std::uint8_t((pending & 0x0F) << 4 | 0x0F);
        // Every prefix of a line that fits whole fits too, so the stopping
        // rule drops nothing and the bytes are the same.
        if (n <= max_stored_line) {
            std::memcpy(out.bytes.data(), packed, n);
            out.length = std::uint8_t(n);
            return out;
        }
    }
    return encode_line_until_full(line, codes_);
}

} // namespace kiv
