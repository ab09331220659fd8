// Client side of the request socket: check that the socket is the user's
// own private session, connect, send, and read an answer that is bounded in
// time and size and must match the request, or take nothing from it.
#include "client/resident_call.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace kiv::session {

namespace {

using Clock = std::chrono::steady_clock;

// How long the session may take to answer a request that opens nothing,
// and to send the rest of an answer once it has begun.
constexpr auto answer_deadline = std::chrono::seconds(10);
constexpr auto rest_deadline = std::chrono::seconds(2);
constexpr auto connect_deadline = std::chrono::seconds(2);
constexpr std::uint16_t show_entry = 1; // request 1 answers when the viewer is closed

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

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

// Reads exactly `size` bytes by `deadline` (none: as long as it takes).
bool read_all(int fd, std::uint8_t* data, std::size_t size, std::optional<Clock::time_point> deadline) {
    while (size > 0) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            timeout = static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the socket and its directory are the user's and private; a
// missing one is no session at all.
CallStatus check_place(const std::filesystem::path& socket) {
    struct stat dir {
    }, sock{};
    if (::lstat(socket.parent_path().c_str(), &dir) != 0 || ::lstat(socket.c_str(), &sock) != 0)
        return errno == ENOENT || errno == ENOTDIR ? CallStatus::no_session : CallStatus::untrusted;
    const uid_t me = ::geteuid();
    if (!S_ISDIR(dir.st_mode) || dir.st_uid != me || (dir.st_mode & 0777) != 0700) return CallStatus::untrusted;
    if (!S_ISSOCK(sock.st_mode) || sock.st_uid != me) return CallStatus::untrusted;
    return CallStatus::answered;
}

bool known_status(std::uint8_t status) {
    return status <= static_cast<std::uint8_t>(AnswerStatus::forbidden);
}

// Whether an answer's data can be the answer to `request`: the call's own
// buffer, as long as it was sent; a load's start-up text within its limit.
bool fits(const Request& request, const Header& h) {
    if (h.kind != static_cast<std::uint8_t>(AnswerStatus::done)) return h.length == 0;
    if (request.kind == RequestKind::load) return h.length <= max_answer_data;
    return h.length == request.data.size();
}

} // namespace

CallStatus session_request(const Request& request, Answer& answer, std::string_view socket_path) {
    answer = Answer{};
    std::string path(socket_path);
    if (path.empty()) {
        const char* env = std::getenv("KIV_SESSION");
        if (env == nullptr || *env == '\0') return CallStatus::not_in_session;
        path = env;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path || path.front() != '/') return CallStatus::no_session;
    if (const CallStatus place = check_place(path); place != CallStatus::answered) return place;
    std::memcpy(addr.sun_path, path.data(), path.size());
    Socket s;
    s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.fd < 0) return CallStatus::no_session;
    // A listener whose queue is full would keep connect() waiting.
    const timeval connect_limit{static_cast<time_t>(std::chrono::seconds(connect_deadline).count()), 0};
    (void)::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &connect_limit, sizeof connect_limit);
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return CallStatus::no_session;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return CallStatus::untrusted;

    const auto bytes = encode_request(request);
    // A session that refuses at once may have closed before the request is
    // all sent: its answer is still there to read.
    (void)write_all(s.fd, bytes.data(), bytes.size());
    const bool waits_for_viewer = request.kind == RequestKind::interrupt && request.cx == show_entry;
    std::array<std::uint8_t, header_size> head{};
    if (!read_all(s.fd, head.data(), head.size(),
                  waits_for_viewer ? std::nullopt : std::optional(Clock::now() + answer_deadline)))
        return CallStatus::no_session;
    const auto h = parse_answer_header(head);
    if (!h || !known_status(h->kind) || !fits(request, *h)) return CallStatus::untrusted;
    Answer got;
    got.status = static_cast<AnswerStatus>(h->kind);
    got.ax = h->ax;
    got.cx = h->cx;
    got.data.assign(h->length, 0);
    if (h->length > 0 && !read_all(s.fd, got.data.data(), got.data.size(), Clock::now() + rest_deadline))
        return CallStatus::no_session;
    answer = std::move(got);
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
    if (resident_call(help_service, 0, {}, a) != CallStatus::answered) return false;
    if (a.ax != ident_word) return false;
    ident_cx = a.cx;
    return true;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7F)) out.push_back(c);
    }
    return out;
}

} // namespace kiv::session
