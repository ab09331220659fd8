// Decoding and re-encoding text lines for the merge. The decoder's table
// is the nibble code run over every byte from every state once, so a line
// decodes at one lookup a byte; the encoder packs a whole line first and
// keeps the result when it fits, which is then what the character-by-
// character stopping rule gives.
#include "merge/line_recode.hpp"

#include <bit>
#include <cstring>

namespace kiv {

LineDecoder::LineDecoder(const NibbleTables& tables) {
    for (std::size_t state = 0; state < state_count; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            Step& step = steps_[state][byte];
            std::uint8_t s = std::uint8_t(state);
            char got[2] = {};
            std::uint8_t chars = 0;
            for (const unsigned v : {byte >> 4, byte & 0x0Fu}) {
                std::uint8_t c = 0;
                bool complete = false;
                if (s == 0) {
                    if (v < 15) {
                        c = tables.table_a[v];
                        complete = true;
                    } else {
                        s = 1;
                    }
                } else if (s == 1) {
                    if (v < 15) {
                        c = tables.table_b[v];
                        complete = true;
                        s = 0;
                    } else {
                        s = 2;
                    }
                } else if (s == 2) {
                    s = std::uint8_t(3 + v);
                } else {
                    c = std::uint8_t((s - 3) * 16 + v);
                    complete = true;
                    s = 0;
                }
                if (!complete) continue;
                if (c == 0) {
                    s = stop;
                    break;
                }
                got[chars++] = char(c);
            }
            step = {got[0], got[1], chars, s};
        }
    }
}

std::size_t LineDecoder::decode(std::span<const std::uint8_t> stored, char* out) const {
    // A line that ends in any state but the first ends in padding (after a
    // lone 0xF) or inside a code: either way nothing more comes of it.
    std::size_t m = 0;
    std::uint8_t state = 0;
    for (const std::uint8_t byte : stored) {
        const Step& step = steps_[state][byte];
        out[m] = step.first;
        out[m + 1] = step.second;
        m += step.chars;
        if (step.next == stop) break;
        state = step.next;
    }
    return m;
}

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
