// Listening, the peer check and reading requests with a deadline.
#include "session/request_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv::session {

namespace {

// Once this many connections are being served, the next is answered busy and closed.
constexpr int kMaxConnections = 16;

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

void answer_status(int fd, AnswerStatus status) {
    Answer a;
    a.status = status;
    (void)send_all(fd, encode_answer(a));
}

// Takes the first variable holding an absolute path that this process may write to and search; a
// relative or unusable value falls through to the next.
std::filesystem::path default_parent() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v == '/' && ::access(v, W_OK | X_OK) == 0) return v;
    }
    return "/tmp";
}

} // namespace

RequestServer::RequestServer(Handler handler, std::chrono::milliseconds read_deadline)
    : handler_(std::move(handler)), read_deadline_(read_deadline), uid_(::getuid()) {}

RequestServer::~RequestServer() { stop(); }

bool RequestServer::start(std::string& error, const std::filesystem::path& parent) {
    std::string pattern = ((parent.empty() ? default_parent() : parent) / "kivpc-XXXXXX").string();
    // mkdtemp makes the directory with mode 0700 under a name nobody else holds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create the session directory in " + pattern + ": " + std::strerror(errno);
        return false;
    }
    directory_ = pattern;
    ::chmod(directory_.c_str(), 0700);
    socket_path_ = directory_ / "socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket_path_.string();
    // The zeroed address must keep one byte for the terminator, so a path that exactly fills
    // sun_path is turned away too.
    if (path.size() >= sizeof addr.sun_path) {
        error = "the session socket's path is too long: " + path;
        stop();
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        // The message is built before stop(), whose system calls could overwrite errno.
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        stop();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

// Also cleans up after a failed start, so the steps cope with descriptors at -1, no acceptor and
// empty paths. Resetting them here leaves a second call, such as the destructor's, nothing to do.
void RequestServer::stop() {
    // The byte is never read back, so the pipe stays readable and one write wakes both the
    // acceptor and the threads waiting in read_exact.
    if (stop_pipe_[1] >= 0) {
        const char c = 'x';
        (void)!::write(stop_pipe_[1], &c, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    // The acceptor is joined first so that no connection can be added during the final reap. The
    // descriptors close only afterwards, because connection threads still poll the pipe; a handler
    // already running is waited for.
    reap(true);
    for (int* fd : {&listen_fd_, &stop_pipe_[0], &stop_pipe_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    std::error_code ec;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ec);
    if (!directory_.empty()) std::filesystem::remove(directory_, ec);
    socket_path_.clear();
    directory_.clear();
}

void RequestServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listening socket, so a stop wins over a pending connection.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != uid_) {
            answer_status(fd, AnswerStatus::refused);
            ::close(fd);
            continue;
        }
        if (active_.load() >= kMaxConnections) {
            answer_status(fd, AnswerStatus::busy);
            ::close(fd);
            continue;
        }
        reap(false);
        ++active_;
        std::lock_guard lock(mutex_);
        Connection& c = connections_.emplace_back();
        // The thread keeps a reference to its list node, which stays valid because std::list does
        // not move its elements. The lock is held until c.thread is assigned, so reap cannot see a
        // half-made record.
        c.thread = std::thread([this, fd, &c] {
            serve(fd);
            ::close(fd);
            --active_;
            c.done = true;
        });
    }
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

void RequestServer::serve(int fd) {
    // Reads exactly `size` bytes before the deadline, or gives up.
    const auto deadline = std::chrono::steady_clock::now() + read_deadline_;
    auto read_exact = [&](std::uint8_t* out, std::size_t size) {
        while (size > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            const int r = ::poll(fds, 2, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            // A timeout, a poll error or a stop request ends the read, even if bytes are waiting.
            if (r <= 0 || fds[1].revents != 0) return false;
            const ssize_t n = ::recv(fd, out, size, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            out += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    std::array<std::uint8_t, kHeaderSize> head{};
    if (!read_exact(head.data(), head.size())) return answer_status(fd, AnswerStatus::malformed);
    AnswerStatus status = AnswerStatus::done;
    const auto h = parse_request_header(head, status);
    if (!h || status != AnswerStatus::done) return answer_status(fd, status);
    Request request;
    request.kind = static_cast<RequestKind>(h->kind);
    request.ax = h->ax;
    request.cx = h->cx;
    // Sized only after the header was accepted; the 16-bit length bounds it in any case.
    request.data.assign(h->length, 0);
    if (h->length > 0 && !read_exact(request.data.data(), request.data.size()))
        return answer_status(fd, AnswerStatus::malformed);
    (void)send_all(fd, encode_answer(handler_(request)));
}

} // namespace kiv::session
