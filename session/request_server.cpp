// Listening, the peer check and reading requests with a deadline. One
// thread accepts and reads every connection without blocking, so a client
// that stalls holds only its own slot; a request read whole is served on a
// thread of its own, as its answer may wait for a pop-up.
#include "session/request_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace kiv::session {

namespace {

constexpr std::size_t max_reading = 128; // connections still sending their request
constexpr int max_serving = 16;          // requests handed to the session at once
constexpr std::string_view directory_pattern = "/kivpc-XXXXXX";
constexpr std::string_view socket_name = "socket";

using Clock = std::chrono::steady_clock;

// A send may take only part of the bytes, so the loop resumes at `at` until all are gone.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE, which would by
// default end the process.
bool send_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Answers and closes. The answer is a dozen bytes: it fits in an empty
// socket buffer, so a client that reads nothing cannot hold this up.
void answer_status(int fd, AnswerStatus status) {
    Answer a;
    a.status = status;
    (void)send_all(fd, encode_answer(a));
    ::close(fd);
}

bool fits_socket_path(const std::filesystem::path& parent) {
    return parent.native().size() + directory_pattern.size() + 1 + socket_name.size() < sizeof(sockaddr_un::sun_path);
}

// Where the directory may go, best first: the user's runtime directory,
// $TMPDIR, /tmp; each only when it is usable and short enough for a socket.
std::vector<std::filesystem::path> parents(const std::filesystem::path& given) {
    if (!given.empty()) return {given};
    std::vector<std::filesystem::path> out;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v == '/' && ::access(v, W_OK | X_OK) == 0) out.emplace_back(v);
    }
    out.emplace_back("/tmp");
    return out;
}

// A connection whose request is still arriving.
struct Reading {
    int fd = -1;
    Clock::time_point deadline;
    std::vector<std::uint8_t> bytes;
    std::size_t wanted = header_size; // the header, then header and data
    bool header_read = false;
};

} // namespace

RequestServer::RequestServer(Handler handler, std::chrono::milliseconds read_deadline)
    : handler_(std::move(handler)), read_deadline_(read_deadline), uid_(::getuid()) {}

RequestServer::~RequestServer() {
    stop();
}

bool RequestServer::start(std::string& error, const std::filesystem::path& parent) {
    std::string tried;
    for (const auto& p : parents(parent)) {
        if (!fits_socket_path(p)) {
            tried += "\n  " + p.string() + ": the socket's path would be too long";
            continue;
        }
        std::string pattern = p.string() + std::string(directory_pattern);
        // mkdtemp makes the directory with mode 0700 under a name nobody else holds.
        if (::mkdtemp(pattern.data()) == nullptr) {
            tried += "\n  " + p.string() + ": " + std::strerror(errno);
            continue;
        }
        directory_ = pattern;
        break;
    }
    if (directory_.empty()) {
        error = "no directory for the session's socket:" + tried;
        return false;
    }
    ::chmod(directory_.c_str(), 0700);
    socket_path_ = directory_ / socket_name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket_path_.string();
    std::memcpy(addr.sun_path, path.data(), path.size());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        stop();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

void RequestServer::stop() {
    if (stop_pipe_[1] >= 0) {
        const char c = 'x';
        (void)!::write(stop_pipe_[1], &c, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    reap(true);
    for (int* fd : {&listen_fd_, &stop_pipe_[0], &stop_pipe_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    std::error_code ec;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ec);
    // The directory is the session's own, made fresh: what a pop-up left in
    // it (a picture's video file) goes with it.
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ec);
    socket_path_.clear();
    directory_.clear();
}

void RequestServer::accept_loop() {
    std::deque<Reading> reading; // oldest first
    std::vector<pollfd> fds;
    for (;;) {
        const auto now = Clock::now();
        // Past their deadline: a stalled or cut request.
        while (!reading.empty()) {
            auto late =
                std::find_if(reading.begin(), reading.end(), [&](const Reading& r) { return r.deadline <= now; });
            if (late == reading.end()) break;
            answer_status(late->fd, AnswerStatus::malformed);
            reading.erase(late);
        }
        int timeout = -1; // none while nothing is being read
        for (const auto& r : reading) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now).count() + 1;
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        fds.assign({{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}});
        for (const auto& r : reading) fds.push_back({r.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;

        // What arrived, read without waiting; a request read whole is served.
        std::vector<std::size_t> finished;
        for (std::size_t i = 0; i < reading.size(); ++i) {
            if (fds[i + 2].revents == 0) continue;
            Reading& r = reading[i];
            const std::size_t have = r.bytes.size();
            r.bytes.resize(r.wanted);
            const ssize_t n = ::recv(r.fd, r.bytes.data() + have, r.wanted - have, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                r.bytes.resize(have);
                continue;
            }
            if (n <= 0) {
                answer_status(r.fd, AnswerStatus::malformed);
                finished.push_back(i);
                continue;
            }
            r.bytes.resize(have + static_cast<std::size_t>(n));
            if (r.bytes.size() < r.wanted) continue;
            if (!r.header_read) {
                AnswerStatus status = AnswerStatus::done;
                const auto h = parse_request_header(
                    std::span<const std::uint8_t, header_size>(r.bytes.data(), header_size), status);
                if (!h || status != AnswerStatus::done) {
                    answer_status(r.fd, status);
                    finished.push_back(i);
                    continue;
                }
                r.header_read = true;
                r.wanted = header_size + h->length;
                if (r.bytes.size() < r.wanted) continue;
            }
            AnswerStatus status = AnswerStatus::done;
            const auto h =
                parse_request_header(std::span<const std::uint8_t, header_size>(r.bytes.data(), header_size), status);
            Request request;
            request.kind = static_cast<RequestKind>(h->kind);
            request.ax = h->ax;
            request.cx = h->cx;
            request.data.assign(r.bytes.begin() + header_size, r.bytes.end());
            serve(r.fd, std::move(request));
            finished.push_back(i);
        }
        for (auto it = finished.rbegin(); it != finished.rend(); ++it)
            reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(*it));

        if ((fds[0].revents & POLLIN) == 0) continue;
        for (;;) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) break;
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != uid_) {
                answer_status(fd, AnswerStatus::refused);
                continue;
            }
            // Full: the connection that has stalled longest makes room.
            if (reading.size() >= max_reading) {
                answer_status(reading.front().fd, AnswerStatus::malformed);
                reading.pop_front();
            }
            reading.push_back(Reading{fd, Clock::now() + read_deadline_, {}, header_size, false});
        }
    }
    for (auto& r : reading) answer_status(r.fd, AnswerStatus::ending);
}

void RequestServer::reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            // Splicing relinks the node without moving the Connection; `next` is taken beforehand
            // because `it` then belongs to the other list.
            if (all || it->done) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    // Joined after the mutex is released, so a long wait does not hold it.
    for (auto& c : finished) c.thread.join();
}

void RequestServer::serve(int fd, Request request) {
    reap(false);
    if (active_.load() >= max_serving) return answer_status(fd, AnswerStatus::busy);
    // The answer is written blocking: it may be larger than the buffer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ++active_;
    std::lock_guard lock(mutex_);
    Connection& c = connections_.emplace_back();
    c.thread = std::thread([this, fd, &c, request = std::move(request)] {
        (void)send_all(fd, encode_answer(handler_(request)));
        ::close(fd);
        --active_;
        c.done = true;
    });
}

} // namespace kiv::session
