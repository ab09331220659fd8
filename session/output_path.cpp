// The path's lock orders the writes: program output, the pop-up's frames
// and the repaints never interleave on the terminal. Nothing here waits for
// the terminal: the terminal has a descriptor of its own that never blocks,
// so that a terminal that stops reading stops no thread of the session.
#include "session/output_path.hpp"

#include "session/screen_repaint.hpp"
#include "terminal/user_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kiv::session {

namespace {
// While behind and the program keeps writing, the screen is repainted at
// most this often.
constexpr auto repaint_interval = std::chrono::milliseconds(100);
// How long without output counts as the program being quiet.
constexpr auto quiet_look = std::chrono::milliseconds(2);
} // namespace

OutputPath::OutputPath(TerminalEmulator& emulator, int terminal_fd) : emulator_(emulator), fd_(terminal_fd) {
    // The terminal opened again: the same device, with a file description
    // whose non-blocking flag the shell that started the session never sees.
    const std::string self = "/proc/self/fd/" + std::to_string(terminal_fd);
    const int own = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
        fd_ = own;
        own_fd_ = true;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

OutputPath::~OutputPath() {
    if (own_fd_) ::close(fd_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void OutputPath::set_size(int rows, int columns) {
    std::lock_guard lock(mutex_);
    const auto cells = static_cast<std::size_t>(std::max(rows, 1)) * static_cast<std::size_t>(std::max(columns, 1));
    // About eight bytes a cell behind is more than a repaint costs.
    high_ = cells * 8;
    low_ = std::max<std::size_t>(cells / 8, 256);
    cap_ = std::max<std::size_t>(cells * 64, std::size_t{1} << 20);
}

void OutputPath::notify() {
    if (wake_[1] < 0 || woken_.exchange(true)) return;
    (void)!::write(wake_[1], "w", 1);
}

void OutputPath::write_some() {
    while (sent_ < out_.size()) {
        const ssize_t n = ::write(fd_, out_.data() + sent_, out_.size() - sent_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            // The terminal is gone: what waits is dropped.
            sent_ = out_.size();
            break;
        }
        sent_ += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
    } else if (sent_ >= (std::size_t{1} << 16) && sent_ * 2 >= out_.size()) {
        out_.erase(0, sent_);
        sent_ = 0;
    }
}

void OutputPath::fall_behind() {
    if (behind_) return;
    behind_ = true;
    behind_since_ = Clock::now();
}

void OutputPath::catch_up() {
    out_ += emulator_.repaint(true);
    out_ += keeper_.resume();
    behind_ = false;
}

void OutputPath::pass_locked(std::string_view bytes) {
    if (behind_) {
        emulator_.feed(bytes);
        keeper_.keep(bytes, out_);
        write_some();
        return;
    }
    // Straight to the terminal when nothing waits, before the emulator
    // takes it, so that the terminal shows it meanwhile; what it does not
    // take now waits, or, when that is more than it can show, only its
    // modes do.
    std::size_t done = 0;
    while (pending() == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            done = bytes.size();
            break;
        }
        done += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    emulator_.feed(bytes);
    keeper_.follow(bytes.substr(0, done));
    const std::string_view rest = bytes.substr(done);
    if (rest.empty()) return;
    if (pending() + rest.size() > high_) {
        fall_behind();
        keeper_.keep(rest, out_);
    } else {
        keeper_.follow(rest);
        out_.append(rest);
    }
    write_some();
}

void OutputPath::pass(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (held_) {
        kept_.append(bytes);
        return;
    }
    pass_locked(bytes);
}

void OutputPath::show(std::string_view bytes) {
    pass(bytes);
    notify();
}

bool OutputPath::takes_output() const {
    std::lock_guard lock(mutex_);
    return !held_ && pending() <= cap_;
}

bool OutputPath::waiting() const {
    std::lock_guard lock(mutex_);
    return pending() > 0;
}

bool OutputPath::behind() const {
    std::lock_guard lock(mutex_);
    return behind_;
}

int OutputPath::flush(bool quiet) {
    woken_ = false;
    std::lock_guard lock(mutex_);
    write_some();
    if (!behind_ || held_ || pending() > low_ || !keeper_.can_resume()) return -1;
    const auto since = Clock::now() - behind_since_;
    // Soon again: a program that has stopped writing gets its screen at
    // once, not when the interval ends.
    if (!quiet && since < repaint_interval)
        return static_cast<int>(
            std::min(std::chrono::ceil<std::chrono::milliseconds>(repaint_interval - since), quiet_look).count());
    catch_up();
    write_some();
    return -1;
}

void OutputPath::finish(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (behind_ && !held_ && keeper_.can_resume()) catch_up();
    drain(limit);
}

void OutputPath::leave(std::string_view bytes, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    out_.append(bytes);
    drain(limit);
}

void OutputPath::drain(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    write_some();
    while (pending() > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) == 0) break;
        write_some();
    }
    // A terminal that took nothing for so long is not waited for: what it
    // has may end inside a sequence, which CAN cancels.
    if (pending() > 0) {
        out_.assign(1, '\x18');
        sent_ = 0;
        write_some();
        out_.clear();
        sent_ = 0;
    }
}

void OutputPath::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
    // A pop-up draws only what it changes, over the screen the emulator
    // has: a terminal that fell behind gets that screen first. The drawing
    // stays held back for the program's output that follows the pop-up.
    if (behind_ && keeper_.can_resume()) out_ += emulator_.repaint(true);
}

bool OutputPath::draw(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        if (pending() > cap_) return false;
        // The program's output may have stopped inside a sequence, which
        // would take the drawing in.
        if (!drew_) out_ += keeper_.interrupt() + std::string(drawing_modes);
        drew_ = true;
        out_ += bytes;
        write_some();
    }
    notify();
    return true;
}

void OutputPath::release(Repaint repaint) {
    {
        std::lock_guard lock(mutex_);
        if (drew_) {
            // A terminal far behind gets the screen once it has caught up.
            if (repaint == Repaint::screen && pending() > high_) fall_behind();
            else if (!behind_ || repaint == Repaint::modes) out_ += emulator_.repaint(repaint == Repaint::screen);
            if (behind_) keeper_.drop_replay();
            else out_ += keeper_.take_replay();
        }
        drew_ = false;
        held_ = false;
        std::string kept;
        kept.swap(kept_);
        if (!kept.empty()) pass_locked(kept);
        write_some();
    }
    notify();
}

} // namespace kiv::session
