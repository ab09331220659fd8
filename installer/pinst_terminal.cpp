// The front end's threads: the machine runs on the main thread with the
// installer as its program; an input thread decodes the terminal's bytes
// into key presses; a signal thread ends the run on SIGTERM or SIGHUP and
// redraws after a resize. The terminal is taken over only once the
// installer's checks have passed, so their messages land in the shell's
// own screen, and it is always put back before anything is printed.
#include "installer/pinst_terminal.hpp"

#include "installer/kivpinst.hpp"
#include "installer/session_identify.hpp"
#include "pc/machine.hpp"
#include "pc/real_time_clock.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_feeder.hpp"
#include "terminal/renderer.hpp"
#include "terminal/user_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::milliseconds(4);
constexpr int screen_rows = 25, screen_columns = 80;

using session::write_all;

// Everything the run shares between its threads.
struct FrontEnd {
    pc::RealTimeClock* clock = nullptr;
    session::UserTerminal terminal{0, 1};
    session::Renderer renderer;
    session::KeyFeeder feeder{[](pc::Machine&) {}};
    std::atomic<bool> entered{false};
    Clock::time_point last_frame{};
    int stop_pipe[2] = {-1, -1};
    std::thread input;
    std::string error;

    void read_keys() {
        const auto deliver = [&](const session::DecodedInput& in) {
            if (in.synchronized_update) {
                const bool on = *in.synchronized_update;
                clock->post([this, on](pc::Machine&) { renderer.set_synchronized(on); });
            }
            for (const auto& key : in.keys) feeder.add(key.codes);
            if (!in.keys.empty()) clock->post([](pc::Machine&) {});
        };
        if (!session::read_terminal_keys(0, stop_pipe[0], deliver)) clock->stop(); // the terminal is gone
    }

    // Before the first screen: the terminal must be one, and big enough.
    void take_terminal() {
        const auto size = session::terminal_size(1);
        if (!::isatty(0) || !::isatty(1)) {
            error = "kivpinst: needs a terminal (standard input and output are not one)";
        } else if (!size || size->rows < screen_rows || size->columns < screen_columns) {
            error = "kivpinst: the terminal has " + std::to_string(size ? size->rows : 0) + " rows of " +
                    std::to_string(size ? size->columns : 0) + " columns; the installer needs 25 rows of 80 columns";
        } else if (terminal.enter(error)) {
            entered = true;
            if (::pipe2(stop_pipe, O_CLOEXEC) == 0) input = std::thread([this] { read_keys(); });
            return;
        }
        throw pc::MachineHalt{};
    }

    Clock::duration tick(pc::Machine& machine, bool idle) {
        const auto keys = feeder.pump(machine);
        if (!entered) return keys;
        const auto now = Clock::now();
        Clock::duration frame = Clock::duration::zero();
        if (now - last_frame < frame_interval) {
            // Too soon for another frame: the wait ends when one is due.
            if (idle) frame = frame_interval - (now - last_frame);
        } else {
            last_frame = now;
            const std::string bytes = renderer.frame(session::take_picture(machine, screen_rows, screen_columns));
            if (!bytes.empty()) write_all(1, bytes);
        }
        if (keys == keys.zero()) return frame;
        return frame == frame.zero() ? keys : std::min(keys, frame);
    }

    void finish() {
        if (input.joinable()) {
            (void)!::write(stop_pipe[1], "x", 1);
            input.join();
        }
        for (int& fd : stop_pipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        terminal.restore();
    }
};

} // namespace

int pinst_terminal_main() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&signals, s);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &signals, &old_mask);
    // A full disk under a file-size limit must fail the write, not end the program.
    ::signal(SIGXFSZ, SIG_IGN);

    pc::Machine machine;
    auto clock_owner = std::make_unique<pc::RealTimeClock>();
    FrontEnd front;
    front.clock = clock_owner.get();
    machine.set_event_source(std::move(clock_owner));
    front.clock->set_hook([&front](pc::Machine& m, bool idle) { return front.tick(m, idle); });

    std::atomic<bool> signals_done{false};
    std::atomic<int> signal_status{0};
    std::thread signal_thread([&] {
        for (;;) {
            int s = 0;
            if (sigwait(&signals, &s) != 0) continue;
            if (signals_done) return;
            if (s == SIGWINCH) {
                front.clock->post([&front](pc::Machine&) { front.renderer.invalidate(); });
            } else if (s == SIGTERM || s == SIGHUP) {
                signal_status = 128 + s;
                front.clock->stop();
                return;
            }
            // SIGINT and SIGQUIT come only from outside: the terminal is raw.
        }
    });

    auto program = std::make_shared<Kivpinst>(std::filesystem::current_path() / "kivtop", identify_in_session);
    program->set_before_screens([&front] { front.take_terminal(); });
    int status = 1;
    try {
        status = machine.exec(program);
        // The last frame: the installer's windows closed.
        if (front.entered) {
            const std::string bytes = front.renderer.frame(session::take_picture(machine, screen_rows, screen_columns));
            write_all(1, bytes);
        }
    } catch (const pc::MachineHalt&) {
        status = signal_status != 0 ? signal_status.load() : 1;
    }
    front.finish();
    signals_done = true;
    ::kill(::getpid(), SIGWINCH);
    signal_thread.join();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    if (!front.error.empty()) std::fprintf(stderr, "%s\n", front.error.c_str());
    // What the installer printed on its way out, where the user can read it.
    const PinstEnd end = program->end();
    if (end != PinstEnd::saved && end != PinstEnd::not_saved && front.error.empty()) {
        for (const auto& line : program->messages()) std::printf("%s\n", line.c_str());
    }
    return status;
}

} // namespace kiv
