// KIVMERGE: merges two help files into a third. Every entry of both inputs
// goes into the output in keyword order (input 1 first on equal keywords),
// each text block is written once however many keywords share it, and all
// text lines are re-compressed with tables chosen from both inputs' counts.
#pragma once

#include <cstdio>
#include <istream>
#include <span>
#include <string>

namespace kiv {

// Runs the merge with the command line's arguments (first, second, output;
// missing ones are asked for on `in`). Messages go to `out`, the system
// error report of a failed output write to `err`. Returns 0 on success.
// Without `read_ahead` the inputs' blocks are read and re-encoded on the
// calling thread alone (the same file and messages, more slowly).
[[nodiscard]] int kivmerge(std::span<const std::string> args, std::istream& in, std::FILE* out, std::FILE* err,
                           bool read_ahead = true);

} // namespace kiv
