// The session's threads and their order of start and end.
#include "session/session_host.hpp"

#include "pc/dos.hpp"
#include "pc/names.hpp"

#include "pc/machine.hpp"
#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/pit.hpp"
#include "pc/real_time_clock.hpp"
#include "pc/video.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_feeder.hpp"
#include "session/pty_process.hpp"
#include "terminal/renderer.hpp"
#include "session/request_server.hpp"
#include "session/terminal_bridge.hpp"
#include "session/terminal_emulator.hpp"
#include "terminal/user_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace kiv::session {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(4);
constexpr auto kBusyFrameInterval = std::chrono::milliseconds(16);
constexpr auto kGraphicsFrameInterval = std::chrono::milliseconds(30);
constexpr int kColumns = 80;


// Draws frames from the machine's thread, at most one every few
// milliseconds, and tells the clock when the next one is due.
class FramePacer {
public:
    FramePacer(Renderer& renderer, int fd) : renderer_(renderer), fd_(fd) {}

    // Idle (the screen has settled): a frame when 4 ms have passed since
    // the last one written, else a wake-up when they will have. Busy: a
    // look at most every 16 ms, so that long work still shows.
    Clock::duration tick(pc::Machine& m, bool idle) {
        const auto now = Clock::now();
        const bool graphics = !m.video().text_mode();
        // Looking costs a picture of the screen (every pixel in graphics
        // modes): looks stay at least four times their own cost apart, so
        // that drawing never takes more than a fifth of the machine's time.
        const auto look_spacing = std::max<Clock::duration>(graphics ? kGraphicsFrameInterval : Clock::duration::zero(), cost_ * 4);
        if (idle) {
            const auto interval = graphics ? kGraphicsFrameInterval : kFrameInterval;
            if (now - last_written_ < interval) return interval - (now - last_written_);
            if (now - last_look_ < look_spacing) return look_spacing - (now - last_look_);
        } else {
            const auto interval = graphics ? kGraphicsFrameInterval : kBusyFrameInterval;
            if (now - last_look_ < std::max<Clock::duration>(interval, look_spacing) || now - last_written_ < interval)
                return Clock::duration::zero();
        }
        last_look_ = now;
        const int bells = static_cast<int>(m.timer().tones().size());
        if (bells > 0) m.timer().clear_tones();
        take_picture(m, rows_, kColumns, picture_);
        const std::string bytes = renderer_.frame(picture_, bells);
        if (!bytes.empty()) {
            write_all(fd_, bytes);
            last_written_ = now;
        }
        cost_ = Clock::now() - now;
        return Clock::duration::zero();
    }
    void set_rows(int rows) {
        rows_ = rows;
        renderer_.invalidate();
    }

private:
    Renderer& renderer_;
    int fd_;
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

} // namespace

int session_rows(int terminal_rows) { return terminal_rows >= 50 ? 50 : 25; }

int run_session(const SessionOptions& options, const ResidentRegistry& registry) {
    if (!::isatty(options.input_fd) || !::isatty(options.output_fd)) {
        std::fprintf(stderr, "kivpc: a session needs a terminal (standard input and output are not one)\n");
        return 1;
    }
    const auto size = terminal_size(options.output_fd);
    if (!size || size->columns < kColumns || size->rows < 25) {
        std::fprintf(stderr, "kivpc: the terminal has %d rows of %d columns; a session needs at least 25 rows of 80 columns\n",
                     size ? size->rows : 0, size ? size->columns : 0);
        return 1;
    }
    int rows = session_rows(size->rows);

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&signals, s);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &signals, &old_mask);
    ::signal(SIGPIPE, SIG_IGN);

    pc::MachineConfig config;
    pc::Machine machine(config);
    auto clock_owner = std::make_unique<pc::RealTimeClock>();
    pc::RealTimeClock& clock = *clock_owner;
    machine.set_event_source(std::move(clock_owner));

    PtyProcess pty;
    TerminalEmulator emulator(rows, kColumns, [&pty](std::string_view bytes) { write_all(pty.master(), bytes); });
    TerminalBridge bridge(emulator, registry, clock, [&pty] { return pty.foreground_directory(); });
    bridge.set_rows(rows);
    bridge.set_preload(options.preload);

    RequestServer server([&bridge](const Request& r) { return bridge.submit(r); });
    std::string error;
    if (!server.start(error)) {
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        std::fprintf(stderr, "kivpc: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> env = {"KIV_SESSION=" + server.socket_path().string(), "TERM=xterm-256color"};
    // The machine's programs find the session's private directory the same way.
    (void)machine.dos().add_environment_entry("KIV_SESSION=" + host_to_dos(server.socket_path(), config.root));
    if (!pty.spawn(command_or_shell(options.command), env, {"KIV_PRELOAD", "LINES", "COLUMNS"}, rows, kColumns, error)) {
        server.stop();
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        std::fprintf(stderr, "kivpc: %s\n", error.c_str());
        return 1;
    }

    UserTerminal terminal(options.input_fd, options.output_fd);
    if (!terminal.enter(error)) {
        pty.signal_group(SIGHUP);
        (void)pty.wait();
        server.stop();
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        std::fprintf(stderr, "kivpc: %s\n", error.c_str());
        return 1;
    }

    // What the machine or a library might print on standard error would
    // land in the middle of the picture: it goes to KIV_SESSION_LOG, if
    // named, until the terminal is restored.
    const int saved_stderr = ::dup(2);
    {
        const char* log = std::getenv("KIV_SESSION_LOG");
        const int fd = ::open(log != nullptr && *log != '\0' ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }

    Renderer renderer;
    FramePacer pacer(renderer, options.output_fd);
    pacer.set_rows(rows);
    KeyFeeder feeder([&bridge](pc::Machine& m) { bridge.follow_directory(m); });
    clock.set_hook([&pacer, &feeder, &bridge](pc::Machine& m, bool idle) {
        auto keys = feeder.pump(m);
        // Scan codes still to reach port 60h, or a key in the buffer that
        // the bridge is about to read: no sleeping until the next tick.
        if (m.keyboard().queued() || bridge.reads_keys_now(m)) keys = std::chrono::microseconds(1);
        const auto frame = pacer.tick(m, idle);
        if (keys == keys.zero()) return frame;
        return frame == frame.zero() ? keys : std::min(keys, frame);
    });

    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) stop_pipe[0] = stop_pipe[1] = -1;
    std::atomic<bool> child_done{false};
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    std::once_flag ready_once;
    auto set_ready = [&] { std::call_once(ready_once, [&] { ready.set_value(); }); };
    bridge.set_ready(set_ready);
    std::atomic<int> signal_status{0};

    // The machine, with the bridge as its foreground program.
    int status = 1;
    std::string failure; // told once the terminal is back
    std::thread machine_thread([&] {
        try {
            status = machine.exec(std::shared_ptr<pc::Program>(&bridge, [](pc::Program*) {}));
        } catch (const pc::MachineHalt&) {
            status = signal_status;
        } catch (const std::exception& e) {
            failure = e.what();
            status = 1;
            pty.signal_group(SIGHUP);
        }
        bridge.fail_pending();
        set_ready();
    });
    ready_future.wait();

    // Output of the command into the emulator. After the command ended, what
    // is still buffered is read until the pseudo-terminal stays quiet (or for
    // half a second, should something left in the background keep writing);
    // then the bridge ends the session.
    std::atomic<bool> stopping{false};
    std::atomic<int> exit_code{0};
    std::thread output_thread([&] {
        std::vector<char> buffer(65536);
        Clock::time_point drain_until{};
        while (!stopping) {
            if (child_done && drain_until == Clock::time_point{}) drain_until = Clock::now() + std::chrono::milliseconds(500);
            if (child_done && Clock::now() > drain_until) break;
            pollfd p{pty.master(), POLLIN, 0};
            const int r = ::poll(&p, 1, child_done ? 50 : 200);
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) {
                if (child_done) break;
                continue;
            }
            const ssize_t n = ::read(pty.master(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (child_done || r < 0) break;
                // EIO before the command's end: every writer closed the
                // terminal; wait for the command itself.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            emulator.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            bridge.wake();
        }
        if (!stopping) bridge.finish(exit_code);
    });

    // The command's end ends the session.
    std::thread wait_thread([&] {
        exit_code = pty.wait();
        child_done = true;
    });

    // Keys from the user's terminal.
    std::thread input_thread([&] {
        auto deliver = [&](const DecodedInput& in) {
            if (in.synchronized_update) {
                const bool on = *in.synchronized_update;
                clock.post([&renderer, on](pc::Machine&) { renderer.set_synchronized(on); });
            }
            for (const auto& key : in.keys) feeder.add(key);
            if (!in.keys.empty()) bridge.wake();
        };
        // Should the terminal go away, SIGHUP follows and ends the session.
        (void)read_terminal_keys(options.input_fd, stop_pipe[0], deliver);
    });

    // Signals: a resize picks the mode again; SIGHUP and SIGTERM end the session.
    std::atomic<bool> signals_done{false};
    std::thread signal_thread([&] {
        for (;;) {
            int s = 0;
            if (sigwait(&signals, &s) != 0) continue;
            if (signals_done) return;
            if (s == SIGWINCH) {
                const auto now = terminal_size(options.output_fd);
                if (!now) continue;
                const int new_rows = session_rows(now->rows);
                clock.post([&pacer, new_rows](pc::Machine&) { pacer.set_rows(new_rows); });
                if (new_rows != rows) {
                    rows = new_rows;
                    emulator.resize(rows, kColumns);
                    pty.resize(rows, kColumns);
                    bridge.set_rows(rows);
                }
                continue;
            }
            if (s == SIGHUP || s == SIGTERM) {
                signal_status = 128 + s;
                pty.signal_group(SIGHUP);
                clock.stop();
                return;
            }
        }
    });

    machine_thread.join();
    stopping = true;
    output_thread.join();
    // Closing the terminal hangs up whatever still runs on it (a session
    // ended by a signal); what does not end is killed after a while.
    const pid_t foreground = pty.foreground_group();
    pty.close_master();
    for (int i = 0; i < 100 && !child_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!child_done) {
        pty.signal_group(SIGKILL);
        if (foreground > 0) ::kill(-foreground, SIGKILL);
    }
    wait_thread.join();

    if (stop_pipe[1] >= 0) (void)!::write(stop_pipe[1], "x", 1);
    input_thread.join();
    signals_done = true;
    ::kill(::getpid(), SIGWINCH);
    signal_thread.join();
    if (stop_pipe[0] >= 0) ::close(stop_pipe[0]);
    if (stop_pipe[1] >= 0) ::close(stop_pipe[1]);
    terminal.restore();
    if (saved_stderr >= 0) {
        ::dup2(saved_stderr, 2);
        ::close(saved_stderr);
    }
    server.stop();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (!failure.empty()) std::fprintf(stderr, "kivpc: the session ended on an error: %s\n", failure.c_str());
    return status;
}

int kivpc_main(int argc, char** argv, const ResidentRegistry& registry) {
    SessionOptions options;
    for (int i = 1; i < argc; ++i) options.command.emplace_back(argv[i]);
    if (const char* pre = std::getenv("KIV_PRELOAD"); pre != nullptr && *pre != '\0') {
        const std::string preload(pre);  // NAME=EXECUTABLE
        const auto eq = preload.find('=');
        if (eq != std::string::npos && eq > 0)
            options.preload.push_back(LoadRequest{preload.substr(0, eq), preload.substr(eq + 1), {}});
    }
    return run_session(options, registry);
}

} // namespace kiv::session
