// The Main Menu, the ASCII table and the choice of another help file.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

[[nodiscard]] std::uint16_t main_menu(FrontEnd& fe);
[[nodiscard]] std::uint16_t ascii_table(FrontEnd& fe);   // 1 or 2
[[nodiscard]] std::uint16_t change_file(FrontEnd& fe);   // 1, 2 or 4

} // namespace kiv
