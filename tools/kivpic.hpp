// kivpic: an ordinary image as a picture file for a graphics line, and the
// check of a help file's graphics lines against their picture files.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kiv {

// kivpic IMAGE [MODE] [-s] [-o FILE] | kivpic --check NAME. Returns the exit
// status: 0 done, 1 failed (or problems found), 2 a wrong command line.
int kivpic(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace kiv
