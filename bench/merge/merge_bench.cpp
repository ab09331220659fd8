// Times kivcomp on two generated sources of 50 000 keywords each, then
// kivmerge on the two help files, and reports wall and CPU time, peak
// memory (the child's maximum resident set), the merge's read and write
// system calls and the ratio of merging to compiling. With several runs
// the three take turns in each, and every figure is the median of them.
// Run: build/bin/bench_merge [keywords per file] [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Measure {
    double seconds = 0;
    double cpu_seconds = 0; // user + system
    long peak_kib = 0;
    long read_calls = -1; // the child's read and write system calls, -1 when unknown
    long write_calls = -1;
    long read_bytes = -1; // what those reads delivered
    int status = -1;
};

// The system call counts of a child that has ended but is not yet reaped.
void read_io(pid_t pid, Measure& m) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") m.read_calls = value;
        if (key == "syscw:") m.write_calls = value;
        if (key == "rchar:") m.read_bytes = value;
    }
}

// Runs a command in `dir` with its output discarded.
Measure run(const fs::path& dir, const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TMP", dir.c_str(), 1);
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Measure m;
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == 0) read_io(pid, m);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_kib = usage.ru_maxrss;
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    m.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

std::string source(unsigned seed, int count) {
    std::mt19937 rng(seed);
    auto pick = [&](std::uint32_t n) { return std::uint32_t(rng()) % n; };
    const char* words[] = {"print", "open", "close", "read",  "write", "seek", "file",   "line",  "window", "screen",
                           "key",   "menu", "help",  "index", "block", "note", "format", "value", "return", "error"};
    std::string s;
    for (int written = 0; written < count;) {
        const std::uint32_t synonyms = pick(7) == 0 ? 1 + pick(2) : 0;
        for (std::uint32_t i = 0; i <= synonyms && written < count; ++i, ++written)
            s += "*" + std::string(words[pick(20)]) + " " + std::to_string(pick(100000)) + "\n";
        const std::uint32_t lines = 3 + pick(10);
        for (std::uint32_t l = 0; l < lines; ++l) {
            std::string line = words[pick(20)];
            while (line.size() < 60) line += std::string(pick(5) == 0 ? ", " : " ") + words[pick(20)];
            s += line + "\n";
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const int keywords = argc > 1 ? std::atoi(argv[1]) : 50000;
    char tmpl[] = "/tmp/kiv-bench-merge-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    // The sources are made in a child of their own: a child's peak memory
    // counts what it inherited, so this process must stay small.
    if (const pid_t maker = fork(); maker == 0) {
        std::ofstream(dir / "one.src") << source(1, keywords);
        std::ofstream(dir / "two.src") << source(2, keywords);
        _exit(0);
    } else {
        int status = 0;
        waitpid(maker, &status, 0);
    }

    const std::string comp = KIV_BIN_DIR "/kivcomp";
    const std::string merge = KIV_BIN_DIR "/kivmerge";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::vector<Measure> c1s, c2s, ms;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        c1s.push_back(run(dir, {comp, "one"}));
        c2s.push_back(run(dir, {comp, "two"}));
        ms.push_back(run(dir, {merge, "one", "two", "out"}));
        ok = c1s.back().status == 0 && c2s.back().status == 0 && ms.back().status == 0;
    }
    // Each figure's median over the runs; the counts as the last run had them.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    auto of = [&](const std::vector<Measure>& all, double Measure::*field) {
        std::vector<double> v;
        for (const Measure& x : all) v.push_back(x.*field);
        return median(v);
    };
    Measure c1 = c1s.back(), c2 = c2s.back(), m = ms.back();
    for (auto [med, all] : {std::pair{&c1, &c1s}, std::pair{&c2, &c2s}, std::pair{&m, &ms}}) {
        med->seconds = of(*all, &Measure::seconds);
        med->cpu_seconds = of(*all, &Measure::cpu_seconds);
    }
    std::vector<double> wall_ratios, cpu_ratios;
    for (std::size_t r = 0; r < ms.size(); ++r) {
        wall_ratios.push_back(ms[r].seconds / (c1s[r].seconds + c2s[r].seconds));
        cpu_ratios.push_back(ms[r].cpu_seconds / (c1s[r].cpu_seconds + c2s[r].cpu_seconds));
    }
    const Measure& c1_status = c1s.back();
    const Measure& c2_status = c2s.back();
    if (ok) {
        std::printf("inputs:  %d keywords each, %.1f MB and %.1f MB\n", keywords,
                    double(fs::file_size(dir / "one.KIV")) / 1e6, double(fs::file_size(dir / "two.KIV")) / 1e6);
        std::printf("kivcomp:  %.3f s + %.3f s wall, %.3f s + %.3f s cpu, peak %ld KiB / %ld KiB\n", c1.seconds,
                    c2.seconds, c1.cpu_seconds, c2.cpu_seconds, c1.peak_kib, c2.peak_kib);
        std::printf("kivmerge: %.3f s wall, %.3f s cpu, peak %ld KiB, output %.1f MB\n", m.seconds, m.cpu_seconds,
                    m.peak_kib, double(fs::file_size(dir / "OUT.KIV")) / 1e6);
        const double inputs = double(fs::file_size(dir / "one.KIV") + fs::file_size(dir / "two.KIV"));
        std::printf(
            "kivmerge: %ld read calls reading %.1f MB (%.2f times the inputs; goal: at most 2), "
            "%ld write calls (inputs, text maps, output)\n",
            m.read_calls, double(m.read_bytes) / 1e6, double(m.read_bytes) / inputs, m.write_calls);
        std::printf("merge / (compile one + compile two): %.2f wall, %.2f cpu", median(wall_ratios),
                    median(cpu_ratios));
        if (runs > 1) std::printf(" (medians of %d runs)", runs);
        std::printf("\n");
    } else {
        std::printf("failed: kivcomp %d %d, kivmerge %d\n", c1_status.status, c2_status.status, ms.back().status);
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
