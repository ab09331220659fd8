// Taking text from the screen: a highlighted cell moved over a rectangle,
// a word taken under it or a block marked from it, read from video memory.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>
#include <span>

namespace kiv {

struct SelectArea {
    std::uint16_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint16_t start_row = 0, start_column = 0;
    std::uint16_t width_limit = 41; // h
    std::uint16_t height_limit = 1; // l
    bool pick = true;
    std::uint16_t graphics_first = 1, graphics_last = 0; // none when first > last
};

namespace select_result {
inline constexpr std::uint16_t taken = 13, escape = 27, backspace = 8, graphics = 103;
} // namespace select_result

// `out` receives a NUL-terminated text on `taken`; `graphics_row` the
// cell's row on `graphics`. In pick mode a take sets the reference row and
// column to the start of the text.
[[nodiscard]] std::uint16_t screen_select(FrontEnd& fe, const SelectArea& area, std::span<char> out,
                                          std::uint16_t& graphics_row);

} // namespace kiv
