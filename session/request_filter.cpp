// The service words and request codes the socket lets through.
#include "session/request_filter.hpp"

#include <cstdint>

namespace kiv::session {

namespace {
constexpr std::uint16_t help_service_word = 0x3148;    // KIVTOP and KIVRUN
constexpr std::uint16_t capture_service_word = 0x3149; // KIVCAPT
constexpr std::uint16_t last_request = 5;              // unload
} // namespace

bool allowed_request(const Request& request) {
    if (request.kind == RequestKind::load) return true;
    if (request.kind != RequestKind::interrupt) return false;
    return (request.ax == help_service_word || request.ax == capture_service_word) && request.cx <= last_request;
}

bool chooses_help_file(const Request& request) {
    return request.kind == RequestKind::interrupt && request.ax == help_service_word &&
           (request.cx == 2 || request.cx == 4);
}

Answer refusal() {
    Answer a;
    a.status = AnswerStatus::forbidden;
    return a;
}

} // namespace kiv::session
