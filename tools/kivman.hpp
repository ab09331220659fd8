// KIVMAN: the machine's manual pages as a help file. Finds the pages on the
// manual path (or the ones named), renders each through the system's
// formatter unless the cache already holds it, writes them as a help
// source and compiles that with the help compiler into NAME.KIV.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace kiv {

// args follow the program name. Returns 0 when the help file was written,
// 1 when it was not, 2 for a wrong command line.
[[nodiscard]] int kivman(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace kiv
