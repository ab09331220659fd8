// kivman's command line: [-o NAME] [-s SECTIONS] [-j JOBS] [-q] [-v] [PAGE...].
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/man_pages.hpp"

namespace kiv {

struct ManOptions {
    std::string output = "man"; // the help file NAME.KIV
    SectionChoice sections{false, {"1", "8"}};
    unsigned jobs = 0;    // 0: one per processor
    bool quiet = false;   // no progress on the terminal, no compiler notes
    bool verbose = false; // every compiler note, even when quiet
    std::vector<std::string> pages;
};

inline constexpr const char* kivman_usage =
    "usage: kivman [-o NAME] [-s SECTIONS] [-j JOBS] [-q] [-v] [PAGE...]\n"
    "  -o NAME      write NAME.KIV (default man.KIV) in the current directory\n"
    "  -s SECTIONS  sections to take, e.g. 1,5,8 or all (default 1,8)\n"
    "  -j JOBS      pages rendered at once (default: one per processor)\n"
    "  -q           no progress on the terminal, compiler notes only counted\n"
    "  -v           every note of the compiler, even with -q\n"
    "  PAGE         just these pages: a name, name(section) or a file\n";

// Nothing, with `error` set, when the command line is wrong.
[[nodiscard]] std::optional<ManOptions> parse_man_options(std::span<const std::string> args, std::string& error);

} // namespace kiv
