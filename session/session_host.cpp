// The session's threads and their order of start and end: one Session object
// holds the parts, with one member function per thread.
#include "session/session_host.hpp"

#include "pc/dos.hpp"
#include "pc/names.hpp"

#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"
#include "pc/real_time_clock.hpp"
#include "pc/video.hpp"
#include "session/key_passage.hpp"
#include "session/output_path.hpp"
#include "session/program_follower.hpp"
#include "session/pty_process.hpp"
#include "session/request_filter.hpp"
#include "session/request_server.hpp"
#include "session/session_undo.hpp"
#include "session/terminal_bridge.hpp"
#include "session/terminal_emulator.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/renderer.hpp"
#include "terminal/user_terminal.hpp"
#include "viewer/kivtop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kiv::session {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto frame_interval = std::chrono::milliseconds(4);
constexpr auto busy_frame_interval = std::chrono::milliseconds(16);
constexpr auto graphics_frame_interval = std::chrono::milliseconds(30);
// How long SIGTERM or SIGHUP waits for the orderly end before the session
// undoes what it must and exits regardless (a thread stuck in a host call).
constexpr auto ending_grace = std::chrono::seconds(3);
// While output streams the machine copies the screen at most this often
// (the resident programs see it only in a pop-up), and once it stops.
constexpr auto copy_interval = std::chrono::milliseconds(10);
// Output that streams in small pieces (or comes while behind, when nothing
// of the drawing shows) gathers this long between reads, into fewer and
// larger ones; output after a pause goes at once, so that an echo is not
// held. Only pieces under a KiB: the pseudo-terminal holds about 4 KiB, so
// a program that wrote more than that meanwhile would wait for the reader.
constexpr auto gather = std::chrono::microseconds(300);
constexpr auto stream_gap = std::chrono::milliseconds(1);
constexpr std::size_t small_read = 1024;
constexpr int columns = 80;
constexpr int least_rows = 25;
// How long the message that the terminal is too small for a pop-up shows.
constexpr auto message_time = std::chrono::milliseconds(1500);

bool too_small(TerminalSize size) {
    return size.columns < columns || size.rows < least_rows;
}

std::string too_small_message(int rows, int columns_now) {
    return "the terminal has " + std::to_string(rows) + " rows of " + std::to_string(columns_now) +
           " columns; a session needs at least 25 rows of 80 columns";
}

// Draws a pop-up's frames from the machine's thread, at most one every few
// milliseconds, and tells the clock when the next one is due.
class FramePacer {
public:
    FramePacer(Renderer& renderer, OutputPath& path) : renderer_(renderer), path_(path) {}

    // Idle (the screen has settled): a frame when 4 ms have passed since
    // the last one written, else a wake-up when they will have. Busy: a
    // look at most every 16 ms, so that long work still shows.
    Clock::duration tick(pc::Machine& m, bool idle) {
        const auto now = Clock::now();
        const bool graphics = !m.video().text_mode();
        // Looking costs a picture of the screen (every pixel in graphics
        // modes): looks stay at least four times their own cost apart, so
        // that drawing never takes more than a fifth of the machine's time.
        const auto look_spacing =
            std::max<Clock::duration>(graphics ? graphics_frame_interval : Clock::duration::zero(), cost_ * 4);
        if (idle) {
            const auto interval = graphics ? graphics_frame_interval : frame_interval;
            if (now - last_written_ < interval) return interval - (now - last_written_);
            if (now - last_look_ < look_spacing) return look_spacing - (now - last_look_);
        } else {
            const auto interval = graphics ? graphics_frame_interval : busy_frame_interval;
            if (now - last_look_ < std::max<Clock::duration>(interval, look_spacing) || now - last_written_ < interval)
                return Clock::duration::zero();
        }
        last_look_ = now;
        const int bells = static_cast<int>(m.timer().tones().size());
        if (bells > 0) m.timer().clear_tones();
        take_picture(m, rows_, columns, picture_);
        const std::string bytes = renderer_.frame(picture_, bells);
        if (!bytes.empty()) {
            drawn(path_.draw(bytes));
            last_written_ = now;
        }
        cost_ = Clock::now() - now;
        return Clock::duration::zero();
    }
    void set_rows(int rows) {
        rows_ = rows;
        renderer_.invalidate();
    }
    // A pop-up starts over the program's screen, which the PC's video
    // memory holds a copy of: only what it changes is drawn.
    void start(pc::Machine& m) {
        take_picture(m, rows_, columns, picture_);
        renderer_.assume(picture_);
    }
    // What changed, drawn now.
    void flush(pc::Machine& m) {
        take_picture(m, rows_, columns, picture_);
        const std::string bytes = renderer_.frame(picture_);
        if (!bytes.empty()) drawn(path_.draw(bytes));
        last_written_ = last_look_ = Clock::now();
    }

private:
    // A frame the terminal did not take: the next draws every cell.
    void drawn(bool taken) {
        if (!taken) renderer_.invalidate();
    }

    Renderer& renderer_;
    OutputPath& path_;
    int rows_ = 25;
    Clock::time_point last_written_{}, last_look_{};
    Clock::duration cost_{};
    Picture picture_;
};

std::vector<std::string> command_or_shell(const std::vector<std::string>& command) {
    if (!command.empty()) return command;
    const char* shell = std::getenv("SHELL");
    return {shell != nullptr && *shell != '\0' ? shell : "/bin/sh"};
}

// The signals that one thread takes with sigwait; every thread of the
// session blocks them, and the caller's mask comes back however it ends.
class SignalMaskGuard {
public:
    SignalMaskGuard() {
        sigemptyset(&set_);
        for (int s : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set_, s);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~SignalMaskGuard() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalMaskGuard(const SignalMaskGuard&) = delete;
    SignalMaskGuard& operator=(const SignalMaskGuard&) = delete;
    [[nodiscard]] const sigset_t& set() const { return set_; }

private:
    sigset_t set_{}, old_{};
};

// What the machine or a library might print on standard error would land
// in the middle of the picture: it goes to KIV_SESSION_LOG, if named, else
// nowhere, until the terminal is restored.
class StderrRedirect {
public:
    StderrRedirect() : saved_(::dup(2)) {
        const char* log = std::getenv("KIV_SESSION_LOG");
        const int fd =
            ::open(log != nullptr && *log != '\0' ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StderrRedirect() { restore(); }
    StderrRedirect(const StderrRedirect&) = delete;
    StderrRedirect& operator=(const StderrRedirect&) = delete;
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int saved_;
};

pc::RealTimeClock& install_clock(pc::Machine& machine) {
    auto owner = std::make_unique<pc::RealTimeClock>();
    pc::RealTimeClock& clock = *owner;
    machine.set_event_source(std::move(owner));
    return clock;
}

// The truth of COLORTERM: whether the terminal says it takes 24-bit colours.
bool terminal_has_truecolour() {
    const char* c = std::getenv("COLORTERM");
    return c != nullptr && (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0);
}

class Session {
public:
    // The pseudo-terminal has the user's terminal's size; the PC's screen
    // covers its first 80 columns and 25 or 50 of its rows.
    Session(const SessionOptions& options, const ResidentRegistry& registry, TerminalSize size)
        : options_(options),
          size_(size),
          rows_(session_rows(size.rows)),
          machine_(pc::MachineConfig{}),
          clock_(install_clock(machine_)),
          emulator_(size.rows, size.columns, [this](std::string_view bytes) { write_all(pty_.master(), bytes); }),
          bridge_(emulator_, registry, clock_, [this] { return pty_.foreground_directory(); }),
          server_([this](const Request& r) {
              if (!allowed_request(r)) return refusal();
              if (chooses_help_file(r)) follower_.chosen_by_hand();
              return bridge_.submit(r);
          }),
          terminal_(options.input_fd, options.output_fd, ScreenUse::pass_through),
          path_(emulator_, options.output_fd),
          pacer_(renderer_, path_),
          passage_(KeyPassage::Hooks{[this](pc::Machine& m) { return bridge_.at_rest(m); },
                                     [this](const std::string& bytes, bool extended) { key_beside(bytes, extended); },
                                     [this](pc::Machine& m) { bridge_.follow_directory(m); }}) {
        passage_.set_taken([this](pc::Machine& m) {
            if (too_small_) show_too_small(m);
        });
        too_small_ = too_small(size);
        shown_size_ = size;
        bridge_.set_rows(rows_);
        bridge_.set_preload(options.preload);
        // The help follows the program in front of the terminal.
        bridge_.set_loaded([this](pc::Program& p) {
            if (auto* help = dynamic_cast<Kivtop*>(&p))
                help->set_popup_hook(
                    [this](std::span<std::uint8_t, settings_snapshot_size> s) { return follower_.on_popup(s); });
        });
        bridge_.set_passage(&passage_);
        bridge_.set_show([this](std::string_view text) { path_.show(text); });
        // What a program draws while it loads stays on the screen (as on
        // DOS) until the program's own output covers it.
        bridge_.set_load_hooks(
            [this](pc::Machine& m) {
                if (path_.held()) return;
                path_.hold();
                pacer_.start(m);
            },
            [this](pc::Machine& m) {
                if (!path_.held() || bridge_.popped_up(m)) return;
                pacer_.flush(m);
                path_.release(OutputPath::Repaint::modes);
            });
        pacer_.set_rows(rows_);
        path_.set_size(size.rows, size.columns);
        renderer_.set_truecolour(terminal_has_truecolour());
    }
    ~Session() {
        for (int fd : stop_pipe_)
            if (fd >= 0) ::close(fd);
        for (int fd : output_stop_)
            if (fd >= 0) ::close(fd);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Everything up to the first frame; false with `error` said when the
    // session cannot start (what was started is undone).
    [[nodiscard]] bool start(std::string& error);
    // The threads, until the command ends or a signal ends the session.
    [[nodiscard]] int run();

private:
    void machine_loop();
    void output_loop();
    void wait_loop();
    void input_loop();
    void signal_loop();
    void end_signalled(int signal);
    // The clock's hook: keys moved on, and a pop-up's start and end.
    std::chrono::steady_clock::duration machine_hook(pc::Machine& m, bool idle);
    void key_beside(const std::string& bytes, bool extended);
    // A terminal smaller than the PC's screen has no room for a pop-up: the
    // resident programs are kept from popping up (as while the BIOS prints
    // the screen), and their hot key shows why for a moment instead.
    void keep_popups_out(pc::Machine& m, bool small, TerminalSize size);
    void show_too_small(pc::Machine&);
    void hang_up_command();
    void undo_socket();

    const SessionOptions& options_;
    TerminalSize size_;
    int rows_;
    SignalMaskGuard mask_;
    pc::Machine machine_;
    pc::RealTimeClock& clock_;
    PtyProcess pty_;
    TerminalEmulator emulator_;
    TerminalBridge bridge_;
    RequestServer server_;
    UserTerminal terminal_;
    std::optional<StderrRedirect> stderr_redirect_;
    Renderer renderer_;
    OutputPath path_;
    FramePacer pacer_;
    KeyPassage passage_;
    ProgramFollower follower_{programs_file_path(), [this] { return process_name(pty_.foreground_group()); }};
    int stop_pipe_[2] = {-1, -1};
    int output_stop_[2] = {-1, -1}; // tells the output thread the session ends
    std::atomic<bool> too_small_{false};
    // On the machine's thread: the size the message tells, whether pop-ups
    // are kept out (and the print-screen byte from before), the message's end.
    TerminalSize shown_size_;
    bool popups_out_ = false;
    std::uint8_t print_screen_before_ = 0;
    bool message_up_ = false;
    Clock::time_point message_until_{};

    std::promise<void> ready_;
    std::once_flag ready_once_;
    std::atomic<bool> child_done_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> exit_code_{0};
    std::atomic<int> signal_status_{0};
    int status_ = 1;
    std::string failure_; // told once the terminal is back

    // Set once every other thread has ended: the signal thread stops waiting.
    std::mutex ended_mutex_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
};

bool Session::start(std::string& error) {
    ::signal(SIGPIPE, SIG_IGN);
    if (!server_.start(error)) return false;
    undo_socket_on_exit(server_.socket_path(), server_.directory());
    const std::vector<std::string> env = {"KIV_SESSION=" + server_.socket_path().string(), "TERM=xterm-256color"};
    // The machine's programs find the session's private directory the same way.
    (void)machine_.dos().add_environment_entry("KIV_SESSION=" +
                                               host_to_dos(server_.socket_path(), machine_.config().root));
    if (!pty_.spawn(command_or_shell(options_.command), env, {"KIV_PRELOAD", "LINES", "COLUMNS"}, size_.rows,
                    size_.columns, error)) {
        undo_socket();
        return false;
    }
    if (!terminal_.enter(error)) {
        pty_.signal_group(SIGHUP);
        (void)pty_.wait();
        undo_socket();
        return false;
    }
    // A crash may come while a program has the alternate screen: the
    // terminal leaves it too. What the terminal had may end inside a
    // sequence, which CAN cancels; the path's descriptor never blocks, so
    // that a terminal that reads nothing cannot stop the undoing.
    const std::string crash_leave = "\x18" + std::string(terminal_.leave_sequence()) + "\x1b[?1049l";
    undo_terminal_on_exit(options_.input_fd, path_.terminal_fd(), terminal_.saved_modes(), crash_leave);
    stderr_redirect_.emplace();

    clock_.set_hook([this](pc::Machine& m, bool idle) { return machine_hook(m, idle); });
    // While no handler on the timer's interrupts has work on a tick (nothing
    // resident, or residents with no pop-up pending, no paste, no timed
    // box), an idle session does not wake for each of the PC's 18 ticks a
    // second.
    const pc::FarPtr bios_timer = machine_.vector(0x08), bios_user_timer = machine_.vector(0x1C);
    clock_.set_tickless([this, bios_timer, bios_user_timer](pc::Machine& m) {
        return !m.ticks_needed(0x08, bios_timer) && !m.ticks_needed(0x1C, bios_user_timer) && !path_.held();
    });
    if (::pipe2(output_stop_, O_CLOEXEC) != 0) output_stop_[0] = output_stop_[1] = -1;
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
    bridge_.set_ready([this] { std::call_once(ready_once_, [this] { ready_.set_value(); }); });
    return true;
}

std::chrono::steady_clock::duration Session::machine_hook(pc::Machine& m, bool idle) {
    // A pop-up holds the program's output and draws; its end puts the
    // program's screen back.
    const bool popped_up = bridge_.popped_up(m);
    if (message_up_) {
        if (popped_up) {
            // It popped up after all (the terminal has grown back).
            message_up_ = false;
            pacer_.start(m);
        } else if (Clock::now() >= message_until_) {
            message_up_ = false;
            // The kernel's refusal beep is not kept for the next pop-up.
            m.timer().clear_tones();
            path_.release();
        }
    }
    if (message_up_) {
        // The message shows; the program's output waits until it goes.
    } else if (bridge_.loading()) {
        // The load's own hooks hold and release; frames show its progress.
    } else if (popped_up && !path_.held()) {
        path_.hold();
        pacer_.start(m);
    } else if (!popped_up && path_.held()) {
        path_.release();
        passage_.forget();
        // The pop-up may have left other cells (or another mode) in video memory.
        emulator_.touch();
    }
    auto keys = passage_.pump(m);
    // Scan codes still to reach port 60h, or a key in the buffer that
    // the bridge is about to read: no sleeping until the next tick.
    if (m.keyboard().queued() || bridge_.reads_keys_now(m)) keys = std::chrono::microseconds(1);
    auto frame = path_.held() && !message_up_ ? pacer_.tick(m, idle) : Clock::duration::zero();
    if (message_up_) {
        const auto left = std::max<Clock::duration>(message_until_ - Clock::now(), std::chrono::microseconds(1));
        frame = frame == frame.zero() ? left : std::min(frame, left);
    }
    if (keys == keys.zero()) return frame;
    return frame == frame.zero() ? keys : std::min(keys, frame);
}

void Session::keep_popups_out(pc::Machine& m, bool small, TerminalSize size) {
    shown_size_ = size;
    if (small == popups_out_) return;
    popups_out_ = small;
    // A kernel refuses to pop up while the BIOS prints the screen; a hot
    // key pressed meanwhile is refused (with the kernel's beep) when its
    // retries run out.
    if (small) {
        print_screen_before_ = m.memory().read8(pc::print_screen_status);
        m.memory().write8(pc::print_screen_status, 1);
    } else {
        m.memory().write8(pc::print_screen_status, print_screen_before_);
    }
}

void Session::show_too_small(pc::Machine&) {
    if (path_.held()) return;
    // Two lines at the foot of the terminal, cut at its right edge.
    const std::string text = too_small_message(shown_size_.rows, shown_size_.columns);
    const auto split = text.find("; ");
    const std::string lines[2] = {"kivpc: " + text.substr(0, split + 1), text.substr(split + 2)};
    std::string frame;
    const int first = std::max(1, shown_size_.rows - 1);
    for (int i = 0; i < 2 && first + i <= shown_size_.rows; ++i)
        frame += "\x1b[" + std::to_string(first + i) + ";1H\x1b[0;7m" + lines[i] + "\x1b[0m\x1b[K";
    path_.hold();
    (void)path_.draw(frame);
    message_up_ = true;
    message_until_ = Clock::now() + message_time;
}

// A key with no PC key word: its bytes as they came, unless they are an
// extended report the program did not ask for.
void Session::key_beside(const std::string& bytes, bool extended) {
    if (extended && !emulator_.program_wants_extended_keys()) return;
    emulator_.send_bytes(bytes);
}

// The machine, with the bridge as its foreground program.
void Session::machine_loop() {
    try {
        status_ = machine_.exec(std::shared_ptr<pc::Program>(&bridge_, [](pc::Program*) {}));
    } catch (const pc::MachineHalt&) {
        status_ = signal_status_;
    } catch (const std::exception& e) {
        failure_ = e.what();
        status_ = 1;
        pty_.signal_group(SIGHUP);
    }
    bridge_.fail_pending();
    std::call_once(ready_once_, [this] { ready_.set_value(); });
}

// Output of the command into the emulator, and to the terminal as fast as
// it takes it. After the command ended, what is still buffered is read until
// the pseudo-terminal stays quiet (or for half a second, should something
// left in the background keep writing); then the bridge ends the session.
void Session::output_loop() {
    std::vector<char> buffer(65536);
    Clock::time_point drain_until{};
    int look_in = -1; // when the path wants to look again
    Clock::time_point last_copy{};
    Clock::time_point last_read{};
    bool copy_due = false;
    auto copy_screen = [&](Clock::time_point now) {
        bridge_.wake();
        last_copy = now;
        copy_due = false;
    };
    while (!stopping_) {
        if (child_done_ && drain_until == Clock::time_point{})
            drain_until = Clock::now() + std::chrono::milliseconds(500);
        if (child_done_ && Clock::now() > drain_until) break;
        // While a pop-up is up the program's output waits in the terminal
        // (the program stops once it is full); so it does while the user's
        // terminal takes nothing at all. The command's end and the
        // session's come as bytes in the stop pipe, and the other threads'
        // writes and the pop-up's end through the path's own pipe, so that
        // an idle session does not wake to look for them.
        const bool take = path_.takes_output();
        pollfd fds[4] = {{take ? pty_.master() : -1, POLLIN, 0},
                         {output_stop_[0], POLLIN, 0},
                         {path_.wake_fd(), POLLIN, 0},
                         {path_.waiting() ? path_.terminal_fd() : -1, POLLOUT, 0}};
        int timeout = child_done_ ? 50 : output_stop_[0] >= 0 ? -1 : 200;
        if (look_in >= 0 && (timeout < 0 || look_in < timeout)) timeout = look_in;
        if (copy_due) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_copy + copy_interval - Clock::now());
            const int ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
            if (timeout < 0 || ms < timeout) timeout = ms;
        }
        const int r = ::poll(fds, 4, timeout);
        if (copy_due && Clock::now() - last_copy >= copy_interval) copy_screen(Clock::now());
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && fds[1].revents != 0) {
            char byte;
            (void)!::read(output_stop_[0], &byte, 1);
            if (stopping_) break;
            continue;
        }
        if (r > 0 && fds[2].revents != 0) {
            char bytes[64];
            while (::read(path_.wake_fd(), bytes, sizeof bytes) > 0) {}
        }
        const bool readable = r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        look_in = path_.flush(!readable);
        if (r == 0 && child_done_ && !path_.waiting()) break;
        if (!readable) continue;
        const ssize_t n = ::read(pty_.master(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            if (child_done_) break;
            // EIO before the command's end: every writer closed the
            // terminal; wait for the command itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // What else is there already goes with it: the terminal hands out
        // a few KiB a read, and a flood in larger pieces costs fewer writes
        // and lets the emulator skip the lines that scroll past unseen.
        // A read that took less than the terminal's piece emptied it: no
        // look for more (a program writing line by line).
        const auto read_at = Clock::now();
        const bool streaming = read_at - last_read < stream_gap;
        last_read = read_at;
        std::size_t got = static_cast<std::size_t>(n);
        while (got >= small_read && got < buffer.size()) {
            pollfd more{pty_.master(), POLLIN, 0};
            if (::poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0) break;
            const ssize_t m = ::read(pty_.master(), buffer.data() + got, buffer.size() - got);
            if (m <= 0) break;
            got += static_cast<std::size_t>(m);
        }
        path_.pass(std::string_view(buffer.data(), got));
        // Fallen behind with this piece, the path wants to look again soon.
        look_in = path_.flush(false);
        if (const auto now = Clock::now(); now - last_copy >= copy_interval) copy_screen(now);
        else copy_due = true;
        // Small pieces one after another, or while behind: a program writing
        // line by line, whose lines may as well come a few at a time.
        if (got < small_read && (streaming || path_.behind()) && !stopping_) std::this_thread::sleep_for(gather);
    }
    if (copy_due) bridge_.wake();
    if (!stopping_) bridge_.finish(exit_code_);
}

// The command's end ends the session.
void Session::wait_loop() {
    exit_code_ = pty_.wait();
    child_done_ = true;
    if (output_stop_[1] >= 0) (void)!::write(output_stop_[1], "c", 1);
}

// Keys from the user's terminal.
void Session::input_loop() {
    auto deliver = [this](const DecodedInput& in) {
        if (in.synchronized_update) {
            const bool on = *in.synchronized_update;
            clock_.post([this, on](pc::Machine&) { renderer_.set_synchronized(on); });
        }
        for (const auto& key : in.keys) passage_.add(key);
        if (!in.keys.empty()) bridge_.wake();
    };
    // Should the terminal go away, SIGHUP follows and ends the session.
    (void)read_terminal_keys(options_.input_fd, stop_pipe_[0], deliver);
}

// Signals: a resize picks the mode again; SIGHUP and SIGTERM end the session.
void Session::signal_loop() {
    for (;;) {
        int s = 0;
        if (sigwait(&mask_.set(), &s) != 0) continue;
        {
            std::lock_guard lock(ended_mutex_);
            if (ended_) return;
        }
        if (s == SIGHUP || s == SIGTERM) return end_signalled(s);
        if (s != SIGWINCH) continue;
        const auto now = terminal_size(options_.output_fd);
        if (!now) continue;
        // Before the program can see the new size, so that what it (or the
        // user) does next meets the session's view of it.
        const bool small = too_small(*now);
        too_small_ = small;
        if (now->rows != size_.rows || now->columns != size_.columns) {
            size_ = *now;
            emulator_.resize(size_.rows, size_.columns);
            path_.set_size(size_.rows, size_.columns);
            pty_.resize(size_.rows, size_.columns);
        }
        const int new_rows = session_rows(now->rows);
        clock_.post([this, new_rows, small, size = *now](pc::Machine& m) {
            pacer_.set_rows(new_rows);
            keep_popups_out(m, small, size);
        });
        if (new_rows != rows_) {
            rows_ = new_rows;
            bridge_.set_rows(rows_);
        }
    }
}

// Asks every thread to end; should they not have within the grace period
// (one stuck in a host call), the session undoes what it must and exits.
void Session::end_signalled(int signal) {
    signal_status_ = 128 + signal;
    pty_.signal_group(SIGHUP);
    clock_.stop();
    std::unique_lock lock(ended_mutex_);
    if (!ended_changed_.wait_for(lock, ending_grace, [this] { return ended_; })) {
        if (const pid_t group = pty_.foreground_group(); group > 0) ::kill(-group, SIGKILL);
        pty_.signal_group(SIGKILL);
        undo_and_exit(128 + signal);
    }
}

// Closing the terminal hangs up whatever still runs on it (a session ended
// by a signal); what does not end is killed after a while.
void Session::hang_up_command() {
    const pid_t foreground = pty_.foreground_group();
    pty_.close_master();
    for (int i = 0; i < 100 && !child_done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!child_done_) {
        pty_.signal_group(SIGKILL);
        if (foreground > 0) ::kill(-foreground, SIGKILL);
    }
}

void Session::undo_socket() {
    server_.stop();
    forget_socket();
}

int Session::run() {
    std::thread machine_thread([this] { machine_loop(); });
    ready_.get_future().wait();
    std::thread output_thread([this] { output_loop(); });
    std::thread wait_thread([this] { wait_loop(); });
    std::thread input_thread([this] { input_loop(); });
    std::thread signal_thread([this] { signal_loop(); });

    machine_thread.join();
    stopping_ = true;
    if (output_stop_[1] >= 0) (void)!::write(output_stop_[1], "x", 1);
    output_thread.join();
    // What waits for the terminal goes, unless it has stopped reading.
    path_.finish(std::chrono::seconds(2));
    hang_up_command();
    wait_thread.join();
    if (stop_pipe_[1] >= 0) (void)!::write(stop_pipe_[1], "x", 1);
    input_thread.join();
    {
        std::lock_guard lock(ended_mutex_);
        ended_ = true;
    }
    ended_changed_.notify_all();
    ::kill(::getpid(), SIGWINCH); // a signal thread still in sigwait sees the end
    signal_thread.join();

    // A program that left the alternate screen on (killed, say) leaves it.
    // Through the path, which does not block: a terminal that reads nothing
    // cannot hold the session's end.
    std::string leave = emulator_.alternate_screen() ? "\x1b[?1049l" : "";
    leave += terminal_.leave_sequence();
    path_.leave(leave, std::chrono::seconds(1));
    terminal_.restore_modes();
    forget_terminal();
    stderr_redirect_.reset();
    undo_socket();
    if (!failure_.empty()) std::fprintf(stderr, "kivpc: the session ended on an error: %s\n", failure_.c_str());
    return status_;
}

} // namespace

int session_rows(int terminal_rows) {
    return terminal_rows >= 50 ? 50 : 25;
}

int run_session(const SessionOptions& options, const ResidentRegistry& registry) {
    if (!::isatty(options.input_fd) || !::isatty(options.output_fd)) {
        std::fprintf(stderr, "kivpc: a session needs a terminal (standard input and output are not one)\n");
        return 1;
    }
    const auto size = terminal_size(options.output_fd);
    if (!size || too_small(*size)) {
        std::fprintf(stderr, "kivpc: %s\n", too_small_message(size ? size->rows : 0, size ? size->columns : 0).c_str());
        return 1;
    }
    catch_crash_signals();
    Session session(options, registry, *size);
    std::string error;
    if (!session.start(error)) {
        std::fprintf(stderr, "kivpc: %s\n", error.c_str());
        return 1;
    }
    return session.run();
}

int kivpc_main(int argc, char** argv, const ResidentRegistry& registry) {
    SessionOptions options;
    for (int i = 1; i < argc; ++i) options.command.emplace_back(argv[i]);
    if (const char* pre = std::getenv("KIV_PRELOAD"); pre != nullptr && *pre != '\0') {
        const std::string preload(pre); // NAME=EXECUTABLE
        const auto eq = preload.find('=');
        if (eq != std::string::npos && eq > 0)
            options.preload.push_back(LoadRequest{preload.substr(0, eq), preload.substr(eq + 1), {}});
    }
    return run_session(options, registry);
}

} // namespace kiv::session
