// The session host beside tmux: each runs on a pseudo-terminal of 100 x 30
// that records what it writes, on the same work: (a) a shell printing
// 100 000 lines, (b) full-screen redraws, (c) keystrokes echoed by an
// editor-like program, and for the session (d) the time from the hot key to
// the pop-up's last byte. Reported: bytes written to the terminal and wall
// time; startup and exit are measured alone and taken off.
//
//   bench_session [KIVPC_PROBE_DIR]
//
// The pop-up is the help program's Main Menu (or, where kivtop is not
// built, the probe resident program of the session's tests, whose
// directory defaults to the build's).
#include "session/pty_process.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Run {
    std::size_t bytes = 0;
    double seconds = 0;
};

// The user's terminal: reads what the program writes, answering nothing.
class Recorder {
public:
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        std::string error;
        if (!pty_.spawn(argv, env, {"KIV_SESSION", "TMUX"}, 30, 100, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        started_ = Clock::now();
        return true;
    }
    // Reads until the program ends (or `quiet_ms` pass without output when
    // that is given); the bytes read and when the last one came.
    std::size_t drain(int quiet_ms = -1, Clock::time_point* last = nullptr) {
        std::size_t n = 0;
        char buffer[65536];
        for (;;) {
            pollfd p{pty_.master(), POLLIN, 0};
            const int r = ::poll(&p, 1, quiet_ms < 0 ? 10000 : quiet_ms);
            if (r <= 0) break;
            const ssize_t got = ::read(pty_.master(), buffer, sizeof buffer);
            if (got <= 0) break;
            n += static_cast<std::size_t>(got);
            if (last) *last = Clock::now();
        }
        bytes_ += n;
        return n;
    }
    void type(const std::string& s) { (void)!::write(pty_.master(), s.data(), s.size()); }
    // Reads to the program's end: all its bytes, and the time of the last.
    Run finish() {
        Clock::time_point last = started_;
        drain(-1, &last);
        (void)pty_.wait();
        return Run{bytes_, std::chrono::duration<double>(last - started_).count()};
    }

private:
    kiv::session::PtyProcess pty_;
    Clock::time_point started_;
    std::size_t bytes_ = 0;
};

std::vector<std::string> host(const std::string& kind, const std::string& command, const std::string& kivpc) {
    if (kind == "kivpc") return {kivpc, "/bin/sh", "-c", command};
    static int n = 0;
    return {"tmux", "-L", "kivbench-" + std::to_string(::getpid()) + "-" + std::to_string(n++), "-f", "/dev/null",
            "new-session", command};
}

// The work, then a second in which the host shows what is left to show:
// a host may draw its last frame after the command is done.
Run run(const std::string& kind, const std::string& command, const std::string& kivpc) {
    Recorder r;
    if (!r.start(host(kind, command + "; sleep 1", kivpc), {"TERM=xterm-256color"})) std::exit(1);
    return r.finish();
}

void report(const char* what, const std::string& command, const std::string& kivpc, int repeat) {
    std::printf("%s\n", what);
    for (const std::string kind : {"tmux", "kivpc"}) {
        double best_seconds = 1e9, idle_seconds = 1e9;
        std::size_t bytes = 0, idle_bytes = 0;
        for (int i = 0; i < repeat; ++i) {
            const Run idle = run(kind, ":", kivpc);
            const Run work = run(kind, command, kivpc);
            idle_seconds = std::min(idle_seconds, idle.seconds);
            idle_bytes = idle.bytes;
            if (work.seconds < best_seconds) {
                best_seconds = work.seconds;
                bytes = work.bytes;
            }
        }
        std::printf("  %-6s %10zu bytes, last byte after %6.3f s   (start and exit alone: %zu bytes, %.3f s)\n", kind.c_str(),
                    bytes > idle_bytes ? bytes - idle_bytes : 0, std::max(0.0, best_seconds - idle_seconds), idle_bytes,
                    idle_seconds);
    }
}

// Keystrokes through the editor-like program: bytes and echo time per key.
void keystrokes(const std::string& kivpc, const std::string& editor) {
    std::printf("(c) one character typed in an editor-like program (200 keys)\n");
    for (const std::string kind : {"tmux", "kivpc"}) {
        Recorder r;
        if (!r.start(host(kind, editor, kivpc), {"TERM=xterm-256color"})) std::exit(1);
        r.drain(300);
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int i = 0; i < 200; ++i) {
            const auto sent = Clock::now();
            r.type(std::string(1, "abcdefghijklmnoprstuvwxyz"[i % 25])); // no q: it ends the editor
            Clock::time_point last = sent;
            bytes += r.drain(25, &last);
            ms.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
        }
        r.type("q");
        (void)r.finish();
        std::sort(ms.begin(), ms.end());
        std::printf("  %-6s %6.1f bytes a key, echo done after %.2f ms (median), %.2f ms (90%%)\n", kind.c_str(),
                    static_cast<double>(bytes) / 200.0, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
    }
}

// `resident` started outside a session starts one with itself loaded.
void popup(const std::string& resident) {
    std::printf("(d) hot key to the pop-up's last byte, and ESC to the screen restored (20 times, %s)\n",
                fs::path(resident).filename().c_str());
    Recorder r;
    if (!r.start({resident}, {"TERM=xterm-256color", "SHELL=/bin/sh", "PS1=$ "})) std::exit(1);
    r.drain(500);
    std::vector<double> up, down;
    std::size_t bytes = 0;
    for (int i = 0; i < 20; ++i) {
        auto sent = Clock::now();
        Clock::time_point last = sent;
        r.type("\x1b/");
        bytes += r.drain(100, &last);
        up.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
        sent = Clock::now();
        last = sent;
        r.type("\x1b");
        bytes += r.drain(150, &last);
        down.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
    }
    r.type("exit\r");
    (void)r.finish();
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end());
    std::printf("  kivpc  pop-up on screen %.2f ms after the hot key (median; worst %.2f ms); gone %.2f ms after ESC "
                "(median, of which the ESC timeout is about 50 ms); %zu bytes a pop-up and back\n",
                up[up.size() / 2], up.back(), down[down.size() / 2], bytes / 20);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const std::string kivpc = (self / "kivpc").string();
    const std::string probe_dir = argc > 1 ? argv[1] : (self.parent_path() / "tests" / "session-bin").string();
    const std::string editor = (self / "bench_echo_editor").string();
    std::printf("session host beside tmux, terminal 100 x 30 (tmux: a 29-row pane; kivpc: 25 rows of 80)\n");
    report("(a) a shell printing 100 000 lines", "seq 100000", kivpc, 3);
    report("(b) 20 full-screen redraws (80 x 24 coloured cells each)",
           "i=0; while [ $i -lt 20 ]; do printf '\\033[H'; j=0; while [ $j -lt 24 ]; do "
           "printf '\\033[3%dm%-80s\\033[0m\\r\\n' $(( (i+j) % 8 )) \"frame $i row $j ........................\"; "
           "j=$((j+1)); done; i=$((i+1)); done",
           kivpc, 3);
    keystrokes(kivpc, editor);
    if (fs::exists(self / "kivtop")) popup((self / "kivtop").string());
    else if (fs::exists(probe_dir + "/kivprobe")) popup(probe_dir + "/kivprobe");
    return 0;
}
