// KIVNOTES: lists the notes of a full help file in source form, "*keyword"
// before the first note of an entry and "]note" for each notes line.
// Embedded keywords are skipped; their notes appear under the block's owner.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace kiv {

// args are the command-line arguments after the program name. Returns the
// exit status: 0 on success, 1 on any failure.
[[nodiscard]] int kivnotes(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace kiv
