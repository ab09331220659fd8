// The nibble code: table building, encoding with the 255-byte limit, and
// decoding. Both encoders pack a whole line at once and keep the result
// when it fits, which is then what their character-by-character rules give;
// both decoders go by one step function over nibbles, one nibble at a time
// or tabulated a byte at a time.
#include "format/nibble_code.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace kiv {

void count_line(CharCounts& counts, std::string_view line) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (size < 4096) {
        for (; i < size; ++i) ++counts[p[i]];
        return;
    }
    // Long texts (the compiler counts chunks of many lines) go through four
    // tables in turn: in a run of equal bytes (blanks) each increment would
    // otherwise wait for the one before.
    std::array<std::array<std::uint32_t, 256>, 4> part{};
    for (; i + 4 <= size; i += 4) {
        ++part[0][p[i]];
        ++part[1][p[i + 1]];
        ++part[2][p[i + 2]];
        ++part[3][p[i + 3]];
    }
    for (; i < size; ++i) ++part[0][p[i]];
    for (std::size_t c = 0; c < 256; ++c) counts[c] += part[0][c] + part[1][c] + part[2][c] + part[3][c];
}

NibbleTables build_tables(const CharCounts& counts) {
    std::array<std::uint8_t, 256> order{};
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    // Stable on an ascending start: equal counts keep ascending byte value,
    // so the lower byte value takes the better code.
    std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
    NibbleTables tables;
    for (std::size_t r = 0; r < nibble_table_size; ++r) {
        tables.table_a[r] = order[r];
        tables.table_b[r] = order[nibble_table_size + r];
    }
    return tables;
}

CodeMap::CodeMap() {
    for (unsigned c = 0; c < 256; ++c) set(static_cast<std::uint8_t>(c), CharCode{});
}

void CodeMap::set(std::uint8_t c, CharCode code) {
    switch (code.code_class) {
    case CodeClass::one_nibble: packed_[c] = 1u << nibbles_shift | (code.index & 0x0Fu); break;
    case CodeClass::two_nibbles: packed_[c] = 2u << nibbles_shift | 0xF0u | (code.index & 0x0Fu); break;
    case CodeClass::literal: packed_[c] = 4u << nibbles_shift | 0xFF00u | c; break;
    }
}

CodeMap make_code_map(const NibbleTables& tables) {
    CodeMap codes;
    // Table B first, so that table A wins for a value in both.
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        codes.set(tables.table_b[i], {CodeClass::two_nibbles, static_cast<std::uint8_t>(i)});
    }
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        codes.set(tables.table_a[i], {CodeClass::one_nibble, static_cast<std::uint8_t>(i)});
    }
    return codes;
}

namespace {

// Packs the codes of a whole line with no limit (at most 2 bytes per
// character, which is the room `out` needs); returns the number of bytes.
// The bits wait in `pending` until 32 are there and go out as one
// big-endian word.
std::size_t pack_unlimited(std::string_view line, const CodeMap& codes, std::uint8_t* out) {
    std::uint64_t pending = 0;
    unsigned bits = 0;
    std::size_t n = 0;
    auto put_word = [&] {
        bits -= 32;
        std::uint32_t word = static_cast<std::uint32_t>(pending >> bits);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
        std::memcpy(out + n, &word, sizeof word);
        n += 4;
    };
    const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
    const std::size_t size = line.size();
    std::size_t i = 0;
    // Two characters per step: at most 31 bits wait and two codes add at
    // most 32, so `pending` never overflows, and the test for a full word
    // (a hard branch to predict) comes half as often.
    for (; i + 2 <= size; i += 2) {
        const std::uint32_t first = codes.packed(p[i]);
        const std::uint32_t second = codes.packed(p[i + 1]);
        const unsigned first_length = (first >> CodeMap::nibbles_shift) * 4;
        const unsigned second_length = (second >> CodeMap::nibbles_shift) * 4;
        pending = (pending << first_length | (first & 0xFFFFu)) << second_length | (second & 0xFFFFu);
        bits += first_length + second_length;
        if (bits >= 32) put_word();
    }
    if (i < size) {
        const std::uint32_t code = codes.packed(p[i]);
        const unsigned length = (code >> CodeMap::nibbles_shift) * 4;
        pending = pending << length | (code & 0xFFFFu);
        bits += length;
        if (bits >= 32) put_word();
    }
    while (bits >= 8) {
        bits -= 8;
        out[n++] = static_cast<std::uint8_t>(pending >> bits);
    }
    if (bits == 4) out[n++] = static_cast<std::uint8_t>((pending & 0x0F) << 4 | 0x0F);
    return n;
}

// Room for packing a line of up to max_decoded_chars characters.
constexpr std::size_t packed_room = 2 * max_decoded_chars;

} // namespace

EncodedLine encode_line(std::string_view line, const CodeMap& codes) {
    EncodedLine out;
    // When the whole code takes at most 254 bytes, no character can have
    // failed its condition below (each needs n < 254 at most), so the
    // plain packing gives the same bytes without the checks. A line short
    // enough that even all literals fit is packed in place.
    if (2 * line.size() + 1 <= max_stored_line) {
        const std::size_t length = pack_unlimited(line, codes, out.bytes.data());
        if (length <= max_stored_line - 1) {
            out.length = static_cast<std::uint8_t>(length);
            return out;
        }
    } else if (line.size() <= max_line_chars) {
        std::uint8_t packed[packed_room];
        const std::size_t length = pack_unlimited(line, codes, packed);
        if (length <= max_stored_line - 1) {
            std::copy(packed, packed + length, out.bytes.begin());
            out.length = static_cast<std::uint8_t>(length);
            return out;
        }
    }
    std::size_t n = 0;    // bytes begun
    bool pending = false; // the low half of bytes[n - 1] is still free
    auto& b = out.bytes;
    for (const char ch : line) {
        const auto c = static_cast<std::uint8_t>(ch);
        const CharCode code = codes[c];
        switch (code.code_class) {
        case CodeClass::one_nibble:
            if (pending) {
                b[n - 1] = static_cast<std::uint8_t>(b[n - 1] | code.index);
                pending = false;
            } else if (n < max_stored_line) {
                b[n++] = static_cast<std::uint8_t>(code.index << 4);
                pending = true;
            } else {
                out.truncated = true;
            }
            break;
        case CodeClass::two_nibbles:
            if (n < max_stored_line) {
                if (pending) {
                    b[n - 1] = static_cast<std::uint8_t>(b[n - 1] | 0x0F);
                    b[n++] = static_cast<std::uint8_t>(code.index << 4);
                } else {
                    b[n++] = static_cast<std::uint8_t>(0xF0 | code.index);
                }
            } else {
                out.truncated = true;
            }
            break;
        case CodeClass::literal:
            if (n < max_stored_line - 1) {
                if (pending) {
                    b[n - 1] = static_cast<std::uint8_t>(b[n - 1] | 0x0F);
                    b[n++] = static_cast<std::uint8_t>(0xF0 | (c >> 4));
                    b[n++] = static_cast<std::uint8_t>((c & 0x0F) << 4);
                } else {
                    b[n++] = 0xFF;
                    b[n++] = c;
                }
            } else {
                out.truncated = true;
            }
            break;
        }
    }
    if (pending) {
        b[n - 1] = static_cast<std::uint8_t>(b[n - 1] | 0x0F);
    }
    out.length = static_cast<std::uint8_t>(n);
    return out;
}

EncodedLine encode_line_until_full(std::string_view line, const CodeMap& codes) {
    EncodedLine out;
    // Every prefix of a line that fits whole fits too, so the stopping rule
    // drops nothing and the plain packing gives the same bytes.
    if (line.size() <= max_decoded_chars) {
        std::uint8_t packed[packed_room];
        const std::size_t length = pack_unlimited(line, codes, packed);
        if (length <= max_stored_line) {
            std::copy(packed, packed + length, out.bytes.begin());
            out.length = static_cast<std::uint8_t>(length);
            return out;
        }
    }
    std::size_t nibbles = 0;
    auto put = [&](unsigned v) {
        auto& byte = out.bytes[nibbles / 2];
        byte = (nibbles % 2 == 0) ? static_cast<std::uint8_t>(v << 4) : static_cast<std::uint8_t>(byte | v);
        ++nibbles;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(line[i]);
        const CharCode code = codes[c];
        const std::size_t need = code.code_class == CodeClass::one_nibble    ? 1
                                 : code.code_class == CodeClass::two_nibbles ? 2
                                                                             : 4;
        if ((nibbles + need + 1) / 2 > max_stored_line) {
            out.truncated = true;
            break;
        }
        switch (code.code_class) {
        case CodeClass::one_nibble: put(code.index); break;
        case CodeClass::two_nibbles:
            put(0xF);
            put(code.index);
            break;
        case CodeClass::literal:
            put(0xF);
            put(0xF);
            put(c >> 4);
            put(c & 0x0Fu);
            break;
        }
    }
    if (nibbles % 2 == 1) put(0xF);
    out.length = static_cast<std::uint8_t>(nibbles / 2);
    return out;
}

namespace {

// The decoder's states between nibbles (LineDecoder's states between bytes).
constexpr std::uint8_t at_code_start = 0;
constexpr std::uint8_t after_escape = 1;  // 0xF: table B or a literal follows
constexpr std::uint8_t after_literal = 2; // 0xF 0xF: the byte's halves follow
constexpr std::uint8_t after_high = 3;    // 3 + h: the literal's low half follows

struct NibbleStep {
    std::uint8_t next = at_code_start;
    bool complete = false; // a character was decoded
    std::uint8_t c = 0;
};

// The nibble code, one nibble v in state s.
NibbleStep step_nibble(std::uint8_t s, unsigned v, const NibbleTables& tables) {
    switch (s) {
    case at_code_start:
        if (v < 15) return {at_code_start, true, tables.table_a[v]};
        return {after_escape, false, 0};
    case after_escape:
        if (v < 15) return {at_code_start, true, tables.table_b[v]};
        return {after_literal, false, 0};
    case after_literal: return {static_cast<std::uint8_t>(after_high + v), false, 0};
    default: return {at_code_start, true, static_cast<std::uint8_t>((s - after_high) * 16 + v)};
    }
}

// A line ending at a code's start or after a lone 0xF (padding) is whole;
// one ending inside a literal is not.
DecodeStatus end_status(std::uint8_t s) {
    return s <= after_escape ? DecodeStatus::ok : DecodeStatus::incomplete_code;
}

} // namespace

DecodeStatus decode_line(std::span<const std::uint8_t> stored, const NibbleTables& tables, std::string& out) {
    out.clear();
    std::uint8_t s = at_code_start;
    for (const std::uint8_t byte : stored) {
        for (const unsigned v : {unsigned(byte >> 4), byte & 0x0Fu}) {
            const NibbleStep step = step_nibble(s, v, tables);
            s = step.next;
            if (!step.complete) continue;
            if (step.c == 0) return DecodeStatus::nul_character;
            out.push_back(static_cast<char>(step.c));
        }
    }
    return end_status(s);
}

LineDecoder::LineDecoder(const NibbleTables& tables) {
    for (std::size_t state = 0; state < state_count; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            Step& out = steps_[state][byte];
            std::uint8_t s = static_cast<std::uint8_t>(state);
            char got[2] = {};
            std::uint8_t chars = 0;
            for (const unsigned v : {byte >> 4, byte & 0x0Fu}) {
                const NibbleStep step = step_nibble(s, v, tables);
                s = step.next;
                if (!step.complete) continue;
                if (step.c == 0) {
                    s = stop;
                    break;
                }
                got[chars++] = static_cast<char>(step.c);
            }
            out = {got[0], got[1], chars, s};
        }
    }
}

DecodeStatus LineDecoder::decode(std::span<const std::uint8_t> stored, char* out, std::size_t& length) const {
    std::size_t m = 0;
    std::uint8_t state = at_code_start;
    for (const std::uint8_t byte : stored) {
        const Step& step = steps_[state][byte];
        out[m] = step.first;
        out[m + 1] = step.second;
        m += step.chars;
        if (step.next == stop) {
            length = m;
            return DecodeStatus::nul_character;
        }
        state = step.next;
    }
    length = m;
    return end_status(state);
}

DecodeStatus LineDecoder::decode(std::span<const std::uint8_t> stored, std::string& out) const {
    out.resize(2 * stored.size());
    std::size_t length = 0;
    const DecodeStatus status = decode(stored, out.data(), length);
    out.resize(length);
    return status;
}

} // namespace kiv
