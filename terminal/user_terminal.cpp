// Terminal modes of the session: entered once, restored once.
#include "terminal/user_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiv::session {

namespace {
// Alternate screen, no wrap at the margin (cells are placed exactly),
// modifyOtherKeys and the progressive keyboard report (so that Ctrl-Tab
// and its like arrive), and the question whether updates can be bracketed.
constexpr std::string_view enter_bytes = "\x1b[?1049h\x1b[?7l\x1b[>4;1m\x1b[>1u\x1b[?2026$p\x1b[0m\x1b[2J";
constexpr std::string_view leave_bytes = "\x1b[<u\x1b[>4;0m\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Passing through: the screen stays as it is; leaving turns off what a
// program may have left on (mouse reports, focus events, bracketed paste,
// application keypad and cursor keys).
constexpr std::string_view passing_enter_bytes = "\x1b[>4;1m\x1b[>1u\x1b[?2026$p";
constexpr std::string_view passing_leave_bytes =
    "\x1b[<u\x1b[>4;0m\x1b[0m\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1004l\x1b[?2004l\x1b[?1l\x1b>"
    "\x1b[?7h\x1b[?25h";
} // namespace

std::optional<TerminalSize> terminal_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
    return TerminalSize{ws.ws_row, ws.ws_col};
}

bool UserTerminal::enter(std::string& error) {
    if (::tcgetattr(in_, &saved_) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    termios raw = saved_;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    entered_ = true;
    write(use_ == ScreenUse::alternate ? enter_bytes : passing_enter_bytes);
    return true;
}

void UserTerminal::restore() {
    if (!entered_) return;
    entered_ = false;
    write(leave_sequence());
    ::tcsetattr(in_, TCSAFLUSH, &saved_);
}

void UserTerminal::restore_modes() {
    if (!entered_) return;
    entered_ = false;
    ::tcsetattr(in_, TCSANOW, &saved_);
    ::tcflush(in_, TCIFLUSH);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void UserTerminal::write(std::string_view bytes) const {
    write_all(out_, bytes);
}

std::string_view UserTerminal::leave_sequence() const {
    return use_ == ScreenUse::alternate ? leave_bytes : passing_leave_bytes;
}

} // namespace kiv::session
