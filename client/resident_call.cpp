// Client side of the request socket: connect, send, wait for the whole answer.
#include "client/resident_call.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv::session {

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

CallStatus session_request(const Request& request, Answer& answer, std::string_view socket_path) {
    std::string path(socket_path);
    if (path.empty()) {
        const char* env = std::getenv("KIV_SESSION");
        if (env == nullptr || *env == '\0') return CallStatus::no_session;
        path = env;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return CallStatus::no_session;
    std::memcpy(addr.sun_path, path.data(), path.size());
    Socket s;
    s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.fd < 0) return CallStatus::no_session;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return CallStatus::no_session;
    const auto bytes = encode_request(request);
    if (!write_all(s.fd, bytes.data(), bytes.size())) return CallStatus::no_session;
    std::array<std::uint8_t, kHeaderSize> head{};
    if (!read_all(s.fd, head.data(), head.size())) return CallStatus::no_session;
    const auto h = parse_answer_header(head);
    if (!h) return CallStatus::no_session;
    answer.status = static_cast<AnswerStatus>(h->kind);
    answer.ax = h->ax;
    answer.cx = h->cx;
    answer.data.assign(h->length, 0);
    if (h->length > 0 && !read_all(s.fd, answer.data.data(), answer.data.size())) return CallStatus::no_session;
    return answer.status == AnswerStatus::done ? CallStatus::answered : CallStatus::failed;
}

CallStatus resident_call(std::uint16_t ax, std::uint16_t cx, std::span<const std::uint8_t> data, Answer& answer) {
    Request r;
    r.kind = RequestKind::interrupt;
    r.ax = ax;
    r.cx = cx;
    r.data.assign(data.begin(), data.end());
    return session_request(r, answer);
}

bool help_resident(std::uint16_t ident_word, std::uint16_t& ident_cx) {
    Answer a;
    if (resident_call(kHelpService, 0, {}, a) != CallStatus::answered) return false;
    if (a.ax != ident_word) return false;
    ident_cx = a.cx;
    return true;
}

} // namespace kiv::session
