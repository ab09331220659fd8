// The call of the resident help from a program of the host: the private
// keyboard function, made in the session named by KIV_SESSION as an
// application on the PC would make it. With no session, nothing answers,
// exactly as on a PC with nothing resident.
#pragma once

#include "client/request_protocol.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv::session {

inline constexpr std::uint16_t help_service = 0x3148; // AX of the help programs' private function
inline constexpr std::uint16_t help_ident = 0x8100;   // CX of their identification answer
inline constexpr std::uint16_t busy_answer = 0xFFFE;  // AX when a pop-up is open already

enum class CallStatus : std::uint8_t {
    answered,       // the session made the call; see the answer
    no_session,     // nothing listens where KIV_SESSION says, or it stopped answering
    failed,         // the session refused or could not take the request (answer.status says why)
    not_in_session, // KIV_SESSION is not set
    untrusted,      // the socket, its directory or its server is not the user's own private
                    // session, or what came back is not an answer to the request: nothing is kept
};

// Sends a request to the session at `socket_path` (empty: KIV_SESSION) and
// waits for its answer. Before it speaks it checks that the socket and its
// directory (mode 0700) belong to the user, and that the server does. The
// answer must come within a few seconds (request 1 waits as long as the
// viewer stays open) and must fit the request: the call's own buffer, or a
// load's start-up text within its limit.
[[nodiscard]] CallStatus session_request(const Request& request, Answer& answer, std::string_view socket_path = {});

// INT 16h with AX, CX and DS:BX = `data` in the session's machine.
[[nodiscard]] CallStatus resident_call(std::uint16_t ax, std::uint16_t cx, std::span<const std::uint8_t> data,
                                       Answer& answer);

// The identification test every caller makes: whether a help program
// answers (its identification word in AX; its CX is returned in `ident_cx`).
[[nodiscard]] bool help_resident(std::uint16_t ident_word, std::uint16_t& ident_cx);

// `text` without control characters other than newline and tab, to print
// what a session sent without letting it steer the user's terminal.
[[nodiscard]] std::string printable(std::string_view text);

// The identification word of the product tag "KIV": its first two characters.
inline constexpr std::uint16_t tag_word = 'K' | ('I' << 8);

} // namespace kiv::session
