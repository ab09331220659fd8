// KIVINFO: the machine's Info manuals as a help file. Finds the manuals on
// the Info path (or the ones named), reads each unless the cache already
// holds it, turns every node into an entry with its keywords and the
// index terms that point into it, and compiles that with the help
// compiler into NAME.KIV.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace kiv {

// args follow the program name. Returns 0 when the help file was written
// (or was already up to date), 1 when it was not, 2 for a wrong command line.
[[nodiscard]] int kivinfo(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace kiv
