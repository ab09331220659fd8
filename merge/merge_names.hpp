// File names of the merge: asked for when missing from the command line,
// completed with ".KIV" and upper-cased, and refused when they would not
// fit the 80-byte name buffers.
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t name_buffer_size = 80;

// The name with ".KIV" appended, upper-cased; empty when it does not fit
// the buffer with its NUL.
[[nodiscard]] std::optional<std::string> complete_name(std::string_view given);

// Prints the prompt without a newline and reads one line of answer (empty
// at the end of the input).
[[nodiscard]] std::string ask_name(const char* prompt, std::istream& in, std::FILE* out);

} // namespace kiv
