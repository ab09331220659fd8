// kivcall: any service request of the resident help from the host's
// command line, so that an editor or a script can pop help up on a keyword,
// switch help files, or save and restore the settings snapshot.
#pragma once

namespace kiv::session {

// Exit status: the request's result for results below 256 (request 1's
// 0-3); 4 when no resident help answers; 5 when the session refuses or a
// pop-up is open; 6 for a usage error or an argument that does not fit.
[[nodiscard]] int kivcall_main(int argc, char** argv);

} // namespace kiv::session
