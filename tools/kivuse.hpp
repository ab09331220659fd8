// KIVUSE: tells the resident help program which help file to use from now
// on, through its private keyboard function in the session it runs in.
#pragma once

#include <string>

namespace kiv::tools {

// Runs KIVUSE with the command line's first argument (empty: none); what
// it prints goes to `out`. The result is the exit status.
[[nodiscard]] int kivuse(const std::string& name, std::string& out);

} // namespace kiv::tools
