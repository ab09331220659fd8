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
    // Each code is found from one byte that it always covers: a hint on
    // that byte says whether the code may start there or in the byte
    // before it.
    const std::uint8_t* const weights = keyword_weights.data();
    for (const void* at = std::memchr(weights, weight, 256); at != nullptr;) {
      const auto c = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - weights);
      literal_[c] = true;                      // 0xF 0xF high low: any byte value may come as a literal
      hint_[c] |= start_before;                // 0xFF, c
      hint_[0xF0 | c >> 4] |= start_before;    // ?F, F high, low ?
      at = c + 1 < 256 ? std::memchr(weights + c + 1, weight, 255 - c) : nullptr;
    }
    for (std::size_t i = 0; i < tables.table_b.size(); ++i) {
      if (keyword_weights[tables.table_b[i]] != weight) continue;
      two_nibbles_[i] = true;
      hint_[0xF0 | i] |= start_here;                                             // F i
      for (std::size_t low = 0; low < 16; ++low) hint_[i << 4 | low] |= start_before;  // ?F, i ?
    }
  }

  [[nodiscard]] bool might_hold(std::span<const std::uint8_t> stored) const {
    if (!active_) return true;
    const std::uint8_t* const first = stored.data();
    const std::uint8_t* const end = first + stored.size();
    const std::uint8_t* const hint = hint_.data();
    for (const std::uint8_t* p = first; p != end; ++p) {
      const std::uint8_t h = hint[*p];
      if (h == 0) continue;
      const auto k = static_cast<std::size_t>(p - first);
      if ((h & start_here) != 0 && code_starts_in(stored, k)) return true;
      if ((h & start_before) != 0 && k > 0 && code_starts_in(stored, k - 1)) return true;
    }
    return false;
  }

private:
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

  static constexpr std::uint8_t start_here = 1, start_before = 2;
  bool active_ = false;
  std::array<bool, 16> two_nibbles_{};  // 0xF i
  std::array<bool, 256> literal_{};     // 0xF 0xF high low
  std::array<std::uint8_t, 256> hint_{};
};

} // namespace kiv
