// KIVMODE: tells an author which video mode to name for a picture file. The
// report is built here as text so that the command's main only prints it.
#pragma once

#include "picture/picture_header.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The text printed after "Best bet mode: " for a run-length header.
[[nodiscard]] std::string_view best_bet_mode(const PictureHeader& header);

// Everything KIVMODE prints for its arguments (program name left out), banner
// first; `status` gets the exit status (0 for a report, 1 otherwise).
[[nodiscard]] std::string kivmode_output(const std::vector<std::string>& arguments, int& status);

} // namespace kiv
