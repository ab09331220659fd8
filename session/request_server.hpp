// The session's request socket: a Unix socket in a fresh directory of mode
// 0700, serving only peers of the session's own user. Connections are read
// together without blocking, each with a deadline, so a client that connects
// and stalls, or sends a damaged or oversized request, costs nothing but its
// own answer; a sound request is handed to the session and its answer sent
// back when the call is over.
#pragma once

#include "client/request_protocol.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace kiv::session {

class RequestServer {
public:
    using Handler = std::function<Answer(const Request&)>;

    explicit RequestServer(Handler handler, std::chrono::milliseconds read_deadline = std::chrono::milliseconds(2000));
    ~RequestServer();
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    // Creates the directory and the socket under `parent` (empty: the
    // user's runtime directory, else $TMPDIR, else /tmp, whichever is usable
    // and leaves the socket's path short enough) and starts serving.
    [[nodiscard]] bool start(std::string& error, const std::filesystem::path& parent = {});
    // Stops serving, waits for the connection threads, removes socket and directory.
    void stop();

    [[nodiscard]] const std::filesystem::path& socket_path() const { return socket_path_; }
    [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }
    // The user whose peers are served (the session's own, by default).
    void set_user(uid_t uid) { uid_ = uid; }

private:
    void accept_loop();
    // Hands a request read whole to a thread of its own, which answers.
    void serve(int fd, Request request);

    Handler handler_;
    std::chrono::milliseconds read_deadline_;
    std::filesystem::path directory_, socket_path_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    uid_t uid_;
    std::thread acceptor_;
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reap(bool all);

    std::mutex mutex_;
    std::list<Connection> connections_;
    std::atomic<int> active_{0};
};

} // namespace kiv::session
