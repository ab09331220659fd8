// What a session must undo however it ends: the user's terminal (its modes
// and the bytes that leave the session's screen) and the request socket with
// its directory. A crash signal, or a session that does not end within its
// grace period after SIGTERM or SIGHUP, undoes them here with
// async-signal-safe calls only, then lets the process end.
#pragma once

#include <termios.h>

#include <filesystem>
#include <string_view>

namespace kiv::session {

// The terminal to put back: raw modes are replaced by `saved`, and `leave`
// (at most 255 bytes) is written to `output_fd` first.
void undo_terminal_on_exit(int input_fd, int output_fd, const termios& saved, std::string_view leave);
// The terminal was put back the ordinary way.
void forget_terminal();
// The socket and its directory to remove (paths that do not fit are left).
void undo_socket_on_exit(const std::filesystem::path& socket, const std::filesystem::path& directory);
void forget_socket();

// SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL undo what is armed, then end
// the process as they would have. Installed once per process.
void catch_crash_signals();

// Undoes what is armed and exits with `status` at once, whatever the other
// threads are doing. Async-signal-safe.
[[noreturn]] void undo_and_exit(int status);

} // namespace kiv::session
