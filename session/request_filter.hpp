// What the request socket carries into the machine: the private keyboard
// function of the resident programs (their service words in AX, CX = 0 to
// identify a copy, 1 to 5 for the requests that kivcall, kivuse and the
// installer send) and the load of a resident program. Any other register
// set would reach the BIOS or a kernel as if typed at the PC (AX = 0000h
// reads the user's next key), so it is answered with a refusal instead.
#pragma once

#include "client/request_protocol.hpp"

namespace kiv::session {

[[nodiscard]] bool allowed_request(const Request& request);

// Whether a request sets the help program's file or settings (requests 2
// and 4): the user's own choice of help file.
[[nodiscard]] bool chooses_help_file(const Request& request);

// The answer to a request that is not allowed.
[[nodiscard]] Answer refusal();

} // namespace kiv::session
