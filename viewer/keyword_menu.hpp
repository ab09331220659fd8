// The Keyword Menu (screens 4 and 7): the scrolling list of every keyword,
// with keyword, phrase and full-text searches.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

// Window rows for menu width W on a screen of `rows` rows.
[[nodiscard]] std::uint16_t keyword_menu_rows(std::uint8_t width, std::uint16_t rows);

// Next screen code: 1, 2, 6 or 8.
[[nodiscard]] std::uint16_t keyword_menu(FrontEnd& fe, bool scan);

} // namespace kiv
