// The service words and request codes the socket lets through.
#include "session/request_filter.hpp"

#include <cstdint>

namespace kiv::session {

namespace {
constexpr std::uint16_t kHelpServiceWord = 0x3148;    // KIVTOP and KIVRUN
constexpr std::uint16_t kCaptureServiceWord = 0x3149; // KIVCAPT
constexpr std::uint16_t kLastRequest = 5;             // unload
} // namespace

bool allowed_request(const Request& request) {
    if (request.kind == RequestKind::load) return true;
    if (request.kind != RequestKind::interrupt) return false;
    return (request.ax == kHelpServiceWord || request.ax == kCaptureServiceWord) && request.cx <= kLastRequest;
}

Answer refusal() {
    Answer a;
    a.status = AnswerStatus::forbidden;
    return a;
}

} // namespace kiv::session
