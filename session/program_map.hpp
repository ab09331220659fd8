// The programs file: which help file the pop-up uses over which program.
// One mapping a line, "name = file" ("vim = vim.KIV", "* = man.KIV" for
// every other program); '#' starts a comment line. A relative file is
// taken from the file's own directory, "~/" from the home directory.
// $XDG_CONFIG_HOME/kiv/programs, else ~/.config/kiv/programs.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::session {

struct ProgramMap {
    std::map<std::string, std::filesystem::path> files; // by program name
    std::optional<std::filesystem::path> fallback;      // "*"
    std::vector<std::string> problems;                  // "line 3: ..." for lines not taken

    // The help file for a program, if any.
    [[nodiscard]] std::optional<std::filesystem::path> file_for(const std::string& program) const;
};

[[nodiscard]] ProgramMap parse_program_map(std::string_view text, const std::filesystem::path& directory);

// Empty when neither XDG_CONFIG_HOME nor HOME is set.
[[nodiscard]] std::filesystem::path programs_file_path();

} // namespace kiv::session
