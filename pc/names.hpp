// DOS file names on the host file system. DOS ignores case and accepts both
// separators; Linux does neither. Every program that takes a name from a user
// or a file goes through here, so `HELP.SRC` finds `help.src` and creating
// `HELP.KIV` reuses an existing `help.kiv` instead of making a second file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The host path a DOS name stands for, without looking at the disk:
// `\` and `/` both separate, "C:\" and "\" are `root` (the host root for
// the file tools, the simulated machine's own directory for its DOS), other
// names are relative to `cwd`. Empty when the name names another drive.
[[nodiscard]] std::optional<std::filesystem::path> dos_to_host(std::string_view dos_name,
                                                               const std::filesystem::path& cwd,
                                                               const std::filesystem::path& root = "/");

// An existing file or directory: the exact spelling first, then a
// case-insensitive match of each component. A bare "C:\", "\" or "C:" is
// the root or current directory itself. Empty when there is none.
[[nodiscard]] std::optional<std::filesystem::path> find_existing(std::string_view dos_name,
                                                                 const std::filesystem::path& cwd,
                                                                 const std::filesystem::path& root = "/");

// The path to create a file at: directories must exist (matched as above);
// the last component reuses an existing case-insensitive match, else it is
// spelled as given. Empty when a directory is missing.
[[nodiscard]] std::optional<std::filesystem::path> path_for_create(std::string_view dos_name,
                                                                   const std::filesystem::path& cwd,
                                                                   const std::filesystem::path& root = "/");

// The DOS name ("C:\\DIR\\FILE") of a host path under `root`; empty when the
// path lies outside it.
[[nodiscard]] std::string host_to_dos(const std::filesystem::path& host, const std::filesystem::path& root = "/");

// Convenience forms relative to the process's current directory.
[[nodiscard]] std::optional<std::filesystem::path> find_existing(std::string_view dos_name);
[[nodiscard]] std::optional<std::filesystem::path> path_for_create(std::string_view dos_name);

// ASCII case-insensitive equality, as DOS compares names.
[[nodiscard]] bool same_dos_name(std::string_view a, std::string_view b);

} // namespace kiv
