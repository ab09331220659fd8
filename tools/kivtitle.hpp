// KIVTITLE: shows a help file's title and replaces it with one typed on
// standard input, in place. Only the new title and its NUL are written;
// the rest of the 40-byte title area keeps its bytes.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace kiv {

// args are the command-line arguments after the program name (further
// ones are ignored). Returns 0 when a title was installed or the user gave
// no name, 1 on any failure.
[[nodiscard]] int kivtitle(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace kiv
