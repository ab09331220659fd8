// The Main Menu, the ASCII table and the choice of another help file.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

[[nodiscard]] std::uint16_t main_menu(FrontEnd& fe);
[[nodiscard]] std::uint16_t ascii_table(FrontEnd& fe); // 1 or 2
[[nodiscard]] std::uint16_t change_file(FrontEnd& fe); // 1, 2 or 4

// A directory typed at one of Change file's prompts: a drive ("C:"), an
// empty path or an existing directory (one trailing '\' or '/' dropped)
// becomes `destination` with a '\' after it; anything else is reported on
// row 0 and leaves `destination` alone. 0 for an empty input, else 1.
[[nodiscard]] std::uint16_t check_directory(FrontEnd& fe, std::string_view input, std::span<char> destination);

} // namespace kiv
