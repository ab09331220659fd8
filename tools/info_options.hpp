// kivinfo's command line: [-o NAME] [-q] [-v] [MANUAL...].
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {

struct InfoOptions {
    std::string output = "info"; // the help file NAME.KIV
    bool quiet = false;          // no progress on the terminal
    bool verbose = false;        // every compiler note, even when quiet
    std::vector<std::string> manuals;
};

inline constexpr const char* kivinfo_usage =
    "usage: kivinfo [-o NAME] [-q] [-v] [MANUAL...]\n"
    "  -o NAME  write NAME.KIV (default info.KIV) in the current directory\n"
    "  -q       no progress on the terminal, the compiler's notes only counted\n"
    "  -v       every note of the compiler, also with -q\n"
    "  MANUAL   just these manuals: a name (coreutils) or a file\n";

// Nothing, with `error` set, when the command line is wrong.
[[nodiscard]] std::optional<InfoOptions> parse_info_options(std::span<const std::string> args, std::string& error);

} // namespace kiv
