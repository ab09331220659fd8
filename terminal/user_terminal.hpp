// The user's terminal while a session runs on it: raw input, the alternate
// screen, extended key reporting and the mode query for synchronized
// updates; and putting back exactly what was there before, however the
// session ends.
#pragma once

#include <termios.h>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>

namespace kiv::session {

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

[[nodiscard]] std::optional<TerminalSize> terminal_size(int fd);

// Writes all of `bytes` to `fd`, waiting while a non-blocking one is full;
// gives up on an error (a terminal that went away).
void write_all(int fd, std::string_view bytes);

// How the terminal's screen is used: a full-screen program of our own draws
// on the alternate screen; a session passes its programs' output through
// on the screen as it is, so that the terminal keeps its scrollback.
enum class ScreenUse : std::uint8_t { alternate, pass_through };

class UserTerminal {
public:
    UserTerminal(int input_fd, int output_fd, ScreenUse use = ScreenUse::alternate)
        : in_(input_fd), out_(output_fd), use_(use) {}
    ~UserTerminal() { restore(); }
    UserTerminal(const UserTerminal&) = delete;
    UserTerminal& operator=(const UserTerminal&) = delete;

    [[nodiscard]] bool enter(std::string& error);
    // Idempotent; also safe to call from a signal handler's aftermath.
    void restore();
    // Only the modes put back, at once: no bytes written and no wait for
    // the output to drain, so that a terminal which reads nothing cannot
    // hold the caller (who sends the leave sequence its own way).
    void restore_modes();
    void write(std::string_view bytes) const;
    // The modes from before enter() and the bytes restore() writes, for a
    // restore that has to happen in a signal handler.
    [[nodiscard]] const termios& saved_modes() const { return saved_; }
    [[nodiscard]] std::string_view leave_sequence() const;

private:
    int in_, out_;
    ScreenUse use_;
    termios saved_{};
    bool entered_ = false;
};

} // namespace kiv::session
