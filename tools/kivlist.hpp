// KIVLIST: prints a help file's keyword count and its keywords in index
// order, reading the keyword string records as one sequence behind the
// index. The whole sequence is checked before anything is printed.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace kiv {

// args are the command-line arguments after the program name. Returns the
// exit status: 0 on success, 1 on any failure.
[[nodiscard]] int kivlist(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace kiv
