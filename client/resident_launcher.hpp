// The command of a resident program (kivtop and its kin) on the host: typed
// inside a session it asks the session to load the program and prints the
// program's start-up messages; typed outside one it starts a session with
// the program loaded, so the user is back at a shell with help resident.
#pragma once

namespace kiv::session {

// `name` is the program's registry name; `host` the session host's
// command, found beside this executable.
[[nodiscard]] int resident_command_main(const char* name, const char* host, int argc, char** argv);

} // namespace kiv::session
