// The run-length coding of picture rows as the capture program writes it:
// each row on its own (no run crosses into the next row, though one may run
// on from one plane's bytes into the next), longest runs of at most 63, a
// single byte below C0h written as itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

inline constexpr std::uint8_t run_length_count_flag = 0xC0;
inline constexpr std::size_t run_length_longest_run = 63;

// Appends the codes of one row (all its planes) to `out`.
void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

// The most bytes a row of `row_size` bytes can take encoded (every byte a
// lone value of C0h or above).
[[nodiscard]] constexpr std::size_t max_encoded_row(std::size_t row_size) { return 2 * row_size; }

} // namespace kiv
