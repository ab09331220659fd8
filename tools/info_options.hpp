// kivinfo's command line: [-o NAME] [-q] [MANUAL...].
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {

struct InfoOptions {
    std::string output = "info"; // the help file NAME.KIV
    bool quiet = false;          // no progress on the terminal
    std::vector<std::string> manuals;
};

inline constexpr const char* kivinfo_usage =
    "usage: kivinfo [-o NAME] [-q] [MANUAL...]\n"
    "  -o NAME  write NAME.KIV (default info.KIV) in the current directory\n"
    "  -q       no progress on the terminal\n"
    "  MANUAL   just these manuals: a name (coreutils) or a file\n";

// Nothing, with `error` set, when the command line is wrong.
[[nodiscard]] std::optional<InfoOptions> parse_info_options(std::span<const std::string> args, std::string& error);

} // namespace kiv
