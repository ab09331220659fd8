// A whole session: the user's terminal, the machine on its own thread with
// the terminal bridge as its foreground program, the command on a pseudo-
// terminal, the request socket, and the threads that carry keys, output and
// signals between them. It ends when the command exits (its status becomes
// the session's) or on SIGHUP/SIGTERM, and always puts the terminal back.
#pragma once

#include "client/request_protocol.hpp"
#include "session/resident_registry.hpp"

#include <string>
#include <vector>

namespace kiv::session {

struct SessionOptions {
    std::vector<std::string> command; // empty: $SHELL, else /bin/sh
    std::vector<LoadRequest> preload; // resident programs to load first
    int input_fd = 0;
    int output_fd = 1;
};

// The session's exit status (the command's), or 1 when it cannot start.
[[nodiscard]] int run_session(const SessionOptions& options, const ResidentRegistry& registry);

// The text rows a terminal of `rows` rows gets (25, or 50 when it has room).
[[nodiscard]] int session_rows(int terminal_rows);

// kivpc's command line: `kivpc [command [args...]]`; KIV_PRELOAD
// ("name=executable") names a resident program to load first.
[[nodiscard]] int kivpc_main(int argc, char** argv, const ResidentRegistry& registry);

} // namespace kiv::session
