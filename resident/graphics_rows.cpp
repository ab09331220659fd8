// Each byte is computed from itself and its neighbour as the original value
// pair, so the row is walked away from the side its bits move to.
#include "resident/graphics_rows.hpp"

namespace kiv {

void shift_row_right(std::span<std::uint8_t> row, unsigned bits) {
    bits &= 7;
    std::uint8_t previous = 0;
    for (auto& byte : row) {
        const std::uint8_t original = byte;
        byte = static_cast<std::uint8_t>(((previous << 8) | original) >> bits);
        previous = original;
    }
}

void shift_row_left(std::span<std::uint8_t> row, unsigned bits) {
    bits &= 7;
    std::uint8_t next = 0;
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        const std::uint8_t original = *it;
        *it = static_cast<std::uint8_t>((((original << 8) | next) << bits) >> 8);
        next = original;
    }
}

} // namespace kiv
