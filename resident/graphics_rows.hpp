// Bit shifts of one row of packed pixels, used to place a picture at a
// horizontal position that is not a whole byte.
#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// Shifts the row right by `bits` (1-7) in place; the byte before the first counts as 0.
void shift_row_right(std::span<std::uint8_t> row, unsigned bits);
// Shifts the row left by `bits` (1-7) in place; the byte after the last counts as 0.
void shift_row_left(std::span<std::uint8_t> row, unsigned bits);

} // namespace kiv
