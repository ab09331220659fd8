// The text search's first test of a stored line: whether its bytes can
// hold the search text at all, told without decoding it. A scan over many
// entries builds the filter once for its text and the file's code.
#pragma once

#include "format/collation.hpp"
#include "format/nibble_code.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace kiv {

// Tells from a text line's stored bytes that it cannot hold a character of
// one weight: the decoder gives each character from one code of
// consecutive nibbles, so a line with no code of any character of that
// weight cannot hold it, and need not be decoded. The weight used is the
// search text's rarest in the file's code; a weight with a one-nibble
// character is never used (that nibble is everywhere).
class StoredLineFilter {
public:
    StoredLineFilter(std::string_view text, const NibbleTables& tables) {
        // The weights that a one-nibble character has, and how many
        // two-nibble codes each weight's characters have.
        std::array<bool, 256> one_nibble{};
        std::array<std::uint8_t, 256> two_nibble_codes{};
        for (const std::uint8_t c : tables.table_a) one_nibble[keyword_weights[c]] = true;
        for (const std::uint8_t c : tables.table_b) ++two_nibble_codes[keyword_weights[c]];
        std::size_t best = std::numeric_limits<std::size_t>::max();
        std::uint8_t weight = 0;
        for (const char c : text) {
            const std::uint8_t w = keyword_weight(c);
            if (!one_nibble[w] && two_nibble_codes[w] < best) {
                best = two_nibble_codes[w];
                weight = w;
                active_ = true;
            }
        }
        if (!active_) return;
        weight_ = weight;
        const std::uint8_t* const weights = keyword_weights.data();
        for (const void* at = std::memchr(weights, weight, 256); at != nullptr;) {
            const auto c = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - weights);
            literal_[c] = true; // 0xF 0xF high low: any byte value may come as a literal
            at = c + 1 < 256 ? std::memchr(weights + c + 1, weight, 255 - c) : nullptr;
        }
        for (std::size_t i = 0; i < tables.table_b.size(); ++i) {
            if (keyword_weights[tables.table_b[i]] == weight) two_nibbles_[i] = true; // 0xF i
        }
        // What a byte and the one after it must be for a code of the weight to
        // start in it: the exact test runs only there, a few bytes in a hundred.
        for (std::size_t b = 0; b < 256; ++b) {
            const bool code_here = b >= 0xF0 && b != 0xFF && two_nibbles_[b & 0x0F]; // F i
            const bool literal_here = b == 0xFF;                                     // F F, then the byte after
            here_[b] = static_cast<std::uint8_t>((code_here || literal_here ? 1 : 0) | ((b & 0x0F) == 0x0F ? 2 : 0));
            // After a byte ending in F: i ? for a two-nibble code, F ? for a literal.
            after_f_[b] = static_cast<std::uint8_t>((b >> 4) == 0x0F || two_nibbles_[b >> 4] ? 2 : 0);
        }
        // The same as whole bytes, eight to a word, when the weight has few
        // two-nibble codes: F i, and a byte ending in F before one starting i.
        std::size_t codes = 0;
        for (std::size_t i = 0; i < 16; ++i) codes += two_nibbles_[i] ? 1 : 0;
        if (codes <= code_here_.size()) {
            for (std::size_t i = 0; i < 16; ++i) {
                if (!two_nibbles_[i]) continue;
                code_here_[words_] = 0x0101010101010101ull * (0xF0 | i);
                code_after_f_[words_] = 0x0101010101010101ull * (i << 4 | 0x0F);
                ++words_;
            }
            // A literal's F F, in one byte or across two, is tested apart.
            if (words_ == 0) words_ = 1, code_here_[0] = code_after_f_[0] = ~0ull;
        }
    }

    // False when the text has no weight to look for: every line might hold it.
    [[nodiscard]] bool active() const { return active_; }
    // The weight looked for (when active).
    [[nodiscard]] std::uint8_t weight() const { return weight_; }

    [[nodiscard]] bool might_hold(std::span<const std::uint8_t> stored) const {
        if (!active_) return true;
        const std::size_t n = stored.size();
        const std::uint8_t* const s = stored.data();
        std::size_t k = 0;
        if (words_ != 0) {
            // Eight starts at a time, tested a word at a time: most lines hold
            // no byte where a code could start, and the exact test runs only on
            // the eight where one might.
            constexpr std::uint64_t low_nibbles = 0x0F0F0F0F0F0F0F0Full, high_nibbles = ~low_nibbles;
            for (; k + 9 <= n; k += 8) {
                std::uint64_t x = 0, next = 0;
                std::memcpy(&x, s + k, 8);
                std::memcpy(&next, s + k + 1, 8);
                const std::uint64_t z = (x & low_nibbles) | (next & high_nibbles); // a byte's low half, the next's high
                std::uint64_t any = zero_byte(~x) | zero_byte(~z);
                for (std::size_t i = 0; i < words_; ++i)
                    any |= zero_byte(x ^ code_here_[i]) | zero_byte(z ^ code_after_f_[i]);
                if (any != 0 && exact_in(stored, k, k + 8)) return true;
            }
        }
        return exact_in(stored, k, n);
    }

private:
    // Whether any byte of v is zero.
    [[nodiscard]] static std::uint64_t zero_byte(std::uint64_t v) {
        return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    }

    // Whether a code of the weight starts in one of bytes [from, to).
    [[nodiscard]] bool exact_in(std::span<const std::uint8_t> stored, std::size_t from, std::size_t to) const {
        const std::size_t n = stored.size();
        const std::uint8_t* const s = stored.data();
        for (std::size_t k = from; k < to; ++k) {
            const std::uint8_t h = here_[s[k]];
            const std::uint8_t after = k + 1 < n ? after_f_[s[k + 1]] : 0;
            if (((h & 1) | (h & after)) != 0 && code_starts_in(stored, k)) return true;
        }
        return false;
    }

    // Whether one of the weight's codes starts in the high or the low half
    // of byte k.
    [[nodiscard]] bool code_starts_in(std::span<const std::uint8_t> stored, std::size_t k) const {
        const std::size_t n = stored.size();
        const std::uint8_t b = stored[k];
        if (b >= 0xF0 && (b != 0xFF ? two_nibbles_[b & 0x0F] : k + 1 < n && literal_[stored[k + 1]])) return true;
        if ((b & 0x0F) == 0x0F && k + 1 < n) {
            const std::uint8_t next = stored[k + 1];
            if ((next >> 4) != 0x0F) return two_nibbles_[next >> 4];
            return k + 2 < n && literal_[static_cast<std::size_t>((next & 0x0F) << 4 | stored[k + 2] >> 4)];
        }
        return false;
    }

    bool active_ = false;
    std::uint8_t weight_ = 0;
    std::array<bool, 16> two_nibbles_{};      // 0xF i
    std::array<bool, 256> literal_{};         // 0xF 0xF high low
    std::array<std::uint8_t, 256> here_{};    // 1: a code may start in the byte; 2: it ends in F
    std::array<std::uint8_t, 256> after_f_{}; // 2: a code may start in the low half of the byte before
    std::size_t words_ = 0;                   // 0: bytes tested one by one
    std::array<std::uint64_t, 4> code_here_{}, code_after_f_{};
};

} // namespace kiv
