// Help file names as the utilities take them: a name without extension,
// completed with ".KIV" and found through the case-insensitive resolver.
// The completed name must fit the programs' 80-byte name buffer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t name_buffer_size = 80; // completed name and its NUL
inline constexpr std::size_t line_buffer_size = 80; // one typed answer and its NUL

// name + ".KIV", or empty when that does not fit the name buffer.
[[nodiscard]] std::optional<std::string> complete_help_name(std::string_view name);

// The host path of an existing help file with that completed name.
[[nodiscard]] std::optional<std::filesystem::path> find_help_file(std::string_view completed);

// ASCII upper case, as the notes lister converts its name.
[[nodiscard]] std::string to_upper(std::string_view s);

} // namespace kiv
