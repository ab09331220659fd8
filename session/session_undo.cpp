// The undo record and the crash handler. The record is the one piece of
// process-wide state in the session: a signal handler can reach nothing
// else. It is written before a handler can read it and holds plain bytes.
#include "session/session_undo.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace kiv::session {

namespace {

constexpr std::size_t leave_limit = 256;
constexpr std::size_t path_limit = 4096;

struct UndoRecord {
    std::atomic<bool> terminal{false};
    int input_fd = -1;
    int output_fd = -1;
    termios saved{};
    std::array<char, leave_limit> leave{};
    std::size_t leave_size = 0;

    std::atomic<bool> socket{false};
    std::array<char, path_limit> socket_path{};
    std::array<char, path_limit> directory{};
};

UndoRecord record;

bool copy_path(std::array<char, path_limit>& to, const std::filesystem::path& from) {
    const std::string& s = from.native();
    if (s.size() >= to.size()) return false;
    std::memcpy(to.data(), s.c_str(), s.size() + 1);
    return true;
}

// Empties the private directory (the socket, and a picture's video file
// when a pop-up was showing one) and removes it. Async-signal-safe: the
// entries come from the getdents64 system call, not from readdir, which
// may allocate.
void remove_directory(const char* path) {
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) char entries[4096];
        long n = 0;
        while ((n = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) (void)::unlinkat(dir, name, 0);
                at += entry->d_reclen;
            }
        }
        (void)::close(dir);
    }
    (void)::rmdir(path);
}

// Async-signal-safe: write, poll, tcsetattr, open, getdents64, unlink and rmdir only.
void undo_now() {
    if (record.terminal.exchange(false)) {
        const char* at = record.leave.data();
        std::size_t left = record.leave_size;
        // The descriptor may not block: a terminal that is slow gets a
        // second to take the bytes, one that reads nothing does not stop
        // the undoing.
        for (int waits = 0; left > 0;) {
            const ssize_t n = ::write(record.output_fd, at, left);
            if (n < 0 && errno == EAGAIN && waits++ < 20) {
                pollfd p{record.output_fd, POLLOUT, 0};
                (void)::poll(&p, 1, 50);
                continue;
            }
            if (n <= 0) break;
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        (void)::tcsetattr(record.input_fd, TCSANOW, &record.saved);
    }
    if (record.socket.exchange(false)) {
        (void)::unlink(record.socket_path.data());
        remove_directory(record.directory.data());
    }
}

void on_crash(int signal) {
    undo_now();
    // SA_RESETHAND has put back the default action; the signal, blocked
    // while this runs, ends the process once the handler returns (a fault
    // repeats on its own when the instruction runs again).
    (void)::raise(signal);
}

} // namespace

void undo_terminal_on_exit(int input_fd, int output_fd, const termios& saved, std::string_view leave) {
    record.terminal = false;
    record.input_fd = input_fd;
    record.output_fd = output_fd;
    record.saved = saved;
    record.leave_size = std::min(leave.size(), record.leave.size());
    std::memcpy(record.leave.data(), leave.data(), record.leave_size);
    record.terminal = true;
}

void forget_terminal() {
    record.terminal = false;
}

void undo_socket_on_exit(const std::filesystem::path& socket, const std::filesystem::path& directory) {
    record.socket = false;
    if (copy_path(record.socket_path, socket) && copy_path(record.directory, directory)) record.socket = true;
}

void forget_socket() {
    record.socket = false;
}

void catch_crash_signals() {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(s, &action, nullptr);
}

void undo_and_exit(int status) {
    undo_now();
    ::_exit(status);
}

} // namespace kiv::session
