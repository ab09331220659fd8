// The identification call through the session's request socket.
#include "installer/session_identify.hpp"

#include "client/resident_call.hpp"

namespace kiv {

// Only a session call that was both answered and done counts; any other outcome falls through to
// interrupt 16h on the given machine, whose AX is returned.
std::uint16_t identify_in_session(pc::Machine& machine) {
    session::Answer answer;
    const auto status = session::resident_call(session::help_service, 0, {}, answer);
    if (status == session::CallStatus::answered && answer.status == session::AnswerStatus::done) return answer.ax;
    pc::Regs r;
    r.ax = session::help_service;
    r.cx = 0;
    machine.interrupt(0x16, r);
    return r.ax;
}

} // namespace kiv
