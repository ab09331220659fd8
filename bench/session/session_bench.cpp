// The session host beside tmux, each on a pseudo-terminal that records what
// it writes, at 80 x 25, 80 x 50 and 200 x 50, on the same work: a 20 MB
// `cat`, `find /usr`, `seq 1 1000000` and a loop of full-screen redraws.
// Reported for each, as medians over rounds in which the hosts take turns:
// the wall time to the last byte written (start and exit measured alone and
// taken off), the host's CPU time (kivpc's process; tmux's server and
// client) and the bytes written. Then keystroke echo
// through an editor-like program (median and 90th percentile), idle CPU
// and wake-ups over a while (nothing resident, kivtop resident, the probe
// resident), and the probe's paste of 1694 characters at paste speed 99.
//
//   bench_session [IDLE_SECONDS]   (30 by default)
//   bench_session echo             (the keystroke echo alone)
//   bench_session idle [SECONDS]   (the idle figures alone)
//   bench_session paste            (the probe's paste alone)
//   bench_session work [WORK [ROUNDS]]
//                                  (the workloads alone; those whose name
//                                  begins with WORK, 7 rounds by default)
#include "session/pty_process.hpp"

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Size {
    int columns, rows;
};

// CPU seconds (user + system, all threads) and context switches (all
// threads, voluntary and not: the process's wake-ups) of one process.
struct Usage {
    double cpu = 0;
    long switches = 0;
};

Usage usage_of(pid_t pid) {
    Usage u;
    if (pid <= 0) return u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return u;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    std::vector<std::string> v;
    while (fields >> f) v.push_back(f);
    if (v.size() > 13) u.cpu = (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(tasks.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream status(tasks + "/" + e->d_name + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    u.switches += std::atol(line.substr(line.find(':') + 1).c_str());
        }
        ::closedir(d);
    }
    return u;
}

// The user's terminal: reads what the host writes, answering nothing.
class Recorder {
public:
    bool start(const std::vector<std::string>& argv, Size size, const std::vector<std::string>& env = {}) {
        std::string error;
        if (!pty_.spawn(argv, env, {"KIV_SESSION", "TMUX", "COLORTERM"}, size.rows, size.columns, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        started_ = Clock::now();
        return true;
    }
    // Reads until `quiet_ms` pass without output (or the host ends); the
    // bytes read and when the last one came.
    std::size_t drain(int quiet_ms, Clock::time_point* last = nullptr) {
        std::size_t n = 0;
        char buffer[65536];
        for (;;) {
            pollfd p{pty_.master(), POLLIN, 0};
            const int r = ::poll(&p, 1, quiet_ms);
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
    void finish() {
        drain(5000);
        (void)pty_.wait();
    }
    [[nodiscard]] pid_t pid() const { return pty_.pid(); }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    [[nodiscard]] Clock::time_point started() const { return started_; }

private:
    kiv::session::PtyProcess pty_;
    Clock::time_point started_;
    std::size_t bytes_ = 0;
};

// A host on a terminal: kivpc, or a tmux client with a server of its own.
class Host {
public:
    Host(std::string kind, std::string kivpc) : kind_(std::move(kind)), kivpc_(std::move(kivpc)) {
        static int n = 0;
        socket_ = "kivbench-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
    }
    ~Host() {
        if (kind_ == "tmux") (void)!std::system(("tmux -L " + socket_ + " kill-server 2>/dev/null").c_str());
    }
    bool start(const std::string& command, Size size, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv;
        if (kind_ == "kivpc") argv = {kivpc_, "/bin/sh", "-c", command};
        else argv = {"tmux", "-L", socket_, "-f", "/dev/null", "new-session", command};
        std::vector<std::string> all = {"TERM=xterm-256color", "SHELL=/bin/sh", "PS1=$ "};
        all.insert(all.end(), env.begin(), env.end());
        return recorder_.start(argv, size, all);
    }
    Recorder& recorder() { return recorder_; }
    // CPU and wake-ups of the host's processes (tmux: client and server).
    Usage usage() {
        Usage u = usage_of(recorder_.pid());
        if (kind_ == "tmux") {
            if (server_ <= 0) {
                FILE* f = ::popen(("tmux -L " + socket_ + " display-message -p '#{pid}' 2>/dev/null").c_str(), "r");
                if (f != nullptr) {
                    char line[32] = {};
                    if (std::fgets(line, sizeof line, f) != nullptr) server_ = std::atoi(line);
                    ::pclose(f);
                }
            }
            const Usage s = usage_of(server_);
            u.cpu += s.cpu;
            u.switches += s.switches;
        }
        return u;
    }

private:
    std::string kind_, kivpc_, socket_;
    pid_t server_ = 0;
    Recorder recorder_;
};

struct Result {
    double seconds = 0, cpu = 0, own = 0;
    std::size_t bytes = 0;
};

// The work, timed by the shell that runs it (the program's own wall time),
// then a pause in which the host's CPU is read (before it exits) and it
// shows what is left to show.
Result run(const std::string& kind, const std::string& kivpc, const std::string& command, Size size) {
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = "kivbench-" + std::to_string(::getpid());
    const std::string script = (dir / (tag + ".sh")).string(), times = (dir / (tag + ".time")).string();
    std::ofstream(script) << command << "\n";
    Host h(kind, kivpc);
    if (!h.start("bash -c 'TIMEFORMAT=%R; { time sh " + script + "; } 2>" + times + "'; sleep 2", size)) std::exit(1);
    Clock::time_point last = h.recorder().started();
    h.recorder().drain(1500, &last);
    const Usage u = h.usage();
    Result r{std::chrono::duration<double>(last - h.recorder().started()).count(), u.cpu, 0, h.recorder().bytes()};
    h.recorder().finish();
    std::ifstream(times) >> r.own;
    fs::remove(script);
    fs::remove(times);
    return r;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each figure's median over the rounds, and the fastest round's time.
struct Summary {
    Result median;
    double fastest = 0;
};

Summary summarise(const std::vector<Result>& rounds) {
    std::vector<double> seconds, cpu, own;
    std::vector<std::size_t> bytes;
    for (const Result& r : rounds) {
        seconds.push_back(r.seconds);
        cpu.push_back(r.cpu);
        own.push_back(r.own);
        bytes.push_back(r.bytes);
    }
    return {{median(seconds), median(cpu), median(own), median(bytes)},
            *std::min_element(seconds.begin(), seconds.end())};
}

// A flood's time is mostly the program's own, in the kernel, writing to a
// pseudo-terminal, and it swings by up to twice from run to run under
// either host: the hosts take turns, round after round, the medians are
// compared, and the program's own time shows how much of the wall is its.
void workloads(const std::string& kivpc, const std::string& big_file, const std::string& only, int rounds) {
    const Size sizes[] = {{80, 25}, {80, 50}, {200, 50}};
    const char* kinds[] = {"tmux", "kivpc"};
    struct Work {
        const char* name;
        std::string command;
    };
    const std::string redraw =
        "awk -v R=$(stty size | cut -d' ' -f1) -v C=$(stty size | cut -d' ' -f2) 'BEGIN { for (f = 0; f < 300; f++) { "
        "printf \"\\033[H\"; for (r = 0; r < R - 1; r++) { printf \"\\033[3%dm\", (f + r) % 8; "
        "for (c = 0; c < C; c += 10) printf \"%-10s\", \"f\" f \"r\" r; printf \"\\033[0m\\r\\n\" } } }'";
    const Work works[] = {
        {"cat 20 MB", "cat " + big_file},
        {"find /usr", "find /usr"},
        {"seq 1 1000000", "seq 1 1000000"},
        {"300 full-screen redraws", redraw},
    };
    std::printf("medians of %d rounds, the hosts taking turns (fastest round's wall in brackets)\n\n", rounds);
    std::printf(
        "| work | size | host | wall s | the program's own wall s | host CPU s | bytes written |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const Size size : sizes) {
        // Start and exit alone, taken off each figure.
        std::vector<Result> idle_rounds[2];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k) idle_rounds[k].push_back(run(kinds[k], kivpc, ":", size));
        const Result idle[2] = {summarise(idle_rounds[0]).median, summarise(idle_rounds[1]).median};
        for (const auto& w : works) {
            if (std::string(w.name).rfind(only, 0) != 0) continue;
            std::vector<Result> results[2];
            for (int i = 0; i < rounds; ++i)
                for (int k = 0; k < 2; ++k) results[k].push_back(run(kinds[k], kivpc, w.command, size));
            for (int k = 0; k < 2; ++k) {
                const Summary s = summarise(results[k]);
                const Result& m = s.median;
                std::printf("| %s | %d x %d | %s | %.3f (%.3f) | %.3f | %.3f | %zu |\n", w.name, size.columns,
                            size.rows, kinds[k], std::max(0.0, m.seconds - idle[k].seconds),
                            std::max(0.0, s.fastest - idle[k].seconds), m.own, std::max(0.0, m.cpu - idle[k].cpu),
                            m.bytes > idle[k].bytes ? m.bytes - idle[k].bytes : 0);
            }
            std::fflush(stdout);
        }
    }
}

// Keystrokes through the editor-like program: echo time per key.
void keystrokes(const std::string& kivpc, const std::string& editor) {
    std::printf("\nkeystroke echo in an editor-like program (200 keys, 80 x 25)\n");
    for (const std::string kind : {"tmux", "kivpc"}) {
        Host h(kind, kivpc);
        if (!h.start(editor, {80, 25})) std::exit(1);
        h.recorder().drain(500);
        std::vector<double> ms;
        for (int i = 0; i < 200; ++i) {
            const auto sent = Clock::now();
            h.recorder().type(std::string(1, "abcdefghijklmnoprstuvwxyz"[i % 25])); // no q: it ends the editor
            Clock::time_point last = sent;
            h.recorder().drain(25, &last);
            ms.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
        }
        h.recorder().type("q");
        h.recorder().finish();
        std::sort(ms.begin(), ms.end());
        std::printf("  %-6s echo %.3f ms (median), %.3f ms (90th percentile)\n", kind.c_str(), ms[ms.size() / 2],
                    ms[ms.size() * 9 / 10]);
    }
}

// A shell at its prompt for `seconds`: the host's CPU and wake-ups, with
// nothing resident, kivtop resident and the probe resident.
void idle(const std::string& kivpc, const std::string& kivtop, const std::string& probe_host, const std::string& probe,
          int seconds) {
    std::printf("\nidle at a shell prompt for %d s (80 x 25)\n", seconds);
    struct Case {
        std::string kind, what, preload, host;
    };
    std::vector<Case> cases = {{"tmux", "", "", kivpc}, {"kivpc", "nothing resident", "", kivpc}};
    if (fs::exists(kivtop)) cases.push_back({"kivpc", "kivtop resident", "kivtop=" + kivtop, kivpc});
    if (!probe.empty()) cases.push_back({"kivpc", "probe resident", "kivprobe=" + probe, probe_host});
    for (const auto& c : cases) {
        Host h(c.kind, c.host);
        std::vector<std::string> env;
        if (!c.preload.empty()) env.push_back("KIV_PRELOAD=" + c.preload);
        if (!h.start("exec /bin/sh", {80, 25}, env)) std::exit(1);
        h.recorder().drain(1000);
        const Usage before = h.usage();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Usage after = h.usage();
        h.recorder().type("exit\r");
        h.recorder().finish();
        std::printf("  %-6s %-17s CPU %.3f s, %.2f wake-ups a second\n", c.kind.c_str(), c.what.c_str(),
                    after.cpu - before.cpu, static_cast<double>(after.switches - before.switches) / seconds);
    }
}

// The probe's long paste (1694 characters at its paste speed, 99) into cat.
void paste(const std::string& kivpc, const std::string& probe) {
    // The pasted characters are not echoed: the paste is timed by what the
    // program has got, which it writes to a file (a line at a time, as the
    // terminal hands them over).
    const std::string got =
        (fs::temp_directory_path() / ("kivbench-" + std::to_string(::getpid()) + ".paste")).string();
    Host h("kivpc", kivpc);
    if (!h.start("stty -echo; exec cat >" + got, {80, 25}, {"KIV_PRELOAD=kivprobe=" + probe})) std::exit(1);
    h.recorder().drain(1000);
    h.recorder().type("\x1b/");
    h.recorder().drain(300);
    const auto sent = Clock::now();
    h.recorder().type("L");
    std::error_code ec;
    std::uintmax_t size = 0;
    while (Clock::now() - sent < std::chrono::seconds(10)) {
        size = fs::file_size(got, ec);
        if (!ec && size >= 1694) break;
        h.recorder().drain(2);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("\nprobe paste of 1694 characters at speed 99: %ju of them reached the program in %.3f s\n",
                ec ? std::uintmax_t{0} : size, seconds);
    h.recorder().type("\r\x04");
    h.recorder().finish();
    fs::remove(got, ec);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const std::string kivpc = (self / "kivpc").string();
    const std::string probe_host = (self.parent_path() / "tests" / "session-bin" / "kivpc_probe").string();
    const std::string probe = (self.parent_path() / "tests" / "session-bin" / "kivprobe").string();
    const std::string editor = (self / "bench_echo_editor").string();
    if (argc > 1 && std::string(argv[1]) == "echo") {
        keystrokes(kivpc, editor);
        return 0;
    }
    const std::string kivtop = (self / "kivtop").string();
    const bool have_probe = fs::exists(probe_host) && fs::exists(probe);
    if (argc > 1 && std::string(argv[1]) == "idle") {
        idle(kivpc, kivtop, probe_host, have_probe ? probe : "", argc > 2 ? std::atoi(argv[2]) : 30);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "paste") {
        if (!have_probe) std::fprintf(stderr, "the probe is not built (tests/session-bin)\n");
        else paste(probe_host, probe);
        return have_probe ? 0 : 1;
    }
    const bool work_only = argc > 1 && std::string(argv[1]) == "work";
    const int idle_seconds = argc > 1 && !work_only ? std::atoi(argv[1]) : 30;
    // 20 MB of text lines.
    const std::string big_file =
        (fs::temp_directory_path() / ("kivbench-" + std::to_string(::getpid()) + ".txt")).string();
    {
        std::ofstream out(big_file);
        for (long i = 0; out.tellp() < 20L * 1024 * 1024; ++i)
            out << "line " << i << ": the quick brown fox jumps over the lazy dog, " << i * 7919 % 100003 << "\n";
    }
    std::printf("session host beside tmux\n\n");
    const int rounds = work_only && argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    workloads(kivpc, big_file, work_only && argc > 2 ? argv[2] : "", rounds);
    fs::remove(big_file);
    if (work_only) return 0;
    keystrokes(kivpc, editor);
    idle(kivpc, kivtop, probe_host, have_probe ? probe : "", idle_seconds);
    if (have_probe) paste(probe_host, probe);
    return 0;
}
