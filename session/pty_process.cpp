// Pseudo-terminal set-up and the child's start.
#include "session/pty_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs a command on the slave side of a new pseudo-terminal and keeps the master descriptor and
// the child's pid, from which the other calls work. A successful spawn has to come before signals,
// waiting or queries mean anything. Closing the master hangs the terminal up but does not collect
// the child; only wait does that, and the destructor does not call it.
extern char** environ;

namespace kiv::session {

PtyProcess::~PtyProcess() {
    if (master_ >= 0) ::close(master_);
}

bool PtyProcess::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::vector<std::string>& unset, int rows, int columns, std::string& error) {
    if (argv.empty()) {
        error = "no command to run";
        return false;
    }
    // O_CLOEXEC keeps the master out of the command, which would otherwise hold it open past
    // close_master and prevent the hang-up.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Set before the fork, so the command finds the right size at its first query.
    resize(rows, columns);

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> env;
    // An inherited entry is dropped when its name is in unset or is given anew, so no replaced
    // name appears twice: with "TERM=xterm" in environment, an inherited "TERM=vt100" goes.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& u : unset) drop = drop || key == u;
        for (const auto& n : environment) drop = drop || n.substr(0, n.find('=')) == key;
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // These pointers lead into env's own strings, so env must not change from here until the exec.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        error = std::string("cannot start the command: ") + std::strerror(errno);
        return false;
    }
    // setsid makes the child leader of a new session and process group. TIOCSCTTY needs the first,
    // and signal_group relies on the second, as the group's id is then pid_.
    if (pid_ == 0) {
        ::setsid();
        const int slave = ::open(name, O_RDWR);
        if (slave < 0) ::_exit(127);
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // A slave that already is 0, 1 or 2 must stay open as a standard stream.
        if (slave > 2) ::close(slave);
        // The command starts as from a login: every signal at its default
        // action and none blocked (the session's threads block the ones
        // they wait for, and a fork keeps the mask).
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        // An exec resets caught signals but leaves ignored ones ignored, hence the explicit reset.
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP) (void)::sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execvpe(argp[0], argp.data(), envp.data());
        // Reached only when the exec failed; descriptor 2 is the slave by now, so the message
        // shows on the session's terminal.
        const char* what = "kivpc: cannot run the command\r\n";
        (void)!::write(2, what, std::strlen(what));
        ::_exit(127);
    }
    return true;
}

void PtyProcess::resize(int rows, int columns) {
    if (master_ < 0) return;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

std::optional<std::filesystem::path> PtyProcess::foreground_directory() const {
    if (master_ < 0) return std::nullopt;
    pid_t group = ::tcgetpgrp(master_);
    // Without a foreground group, the command itself is asked.
    if (group <= 0) group = pid_;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/cwd", static_cast<int>(group));
    std::error_code ec;
    auto path = std::filesystem::read_symlink(link, ec);
    if (ec) return std::nullopt;
    return path;
}

pid_t PtyProcess::foreground_group() const {
    if (master_ < 0) return 0;
    const pid_t g = ::tcgetpgrp(master_);
    return g > 0 ? g : 0;
}

void PtyProcess::close_master() {
    if (master_ >= 0) ::close(master_);
    // Keeps the destructor from closing a number that may since belong to another file.
    master_ = -1;
}

void PtyProcess::signal_group(int signal) const {
    // A negative pid addresses the whole group; the check matters because an unset pid_ of -1
    // would turn into process 1.
    if (pid_ > 0) ::kill(-pid_, signal);
}

int PtyProcess::wait() {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, 0);
        if (r == pid_) break;
        // An interrupted wait is repeated; any other failure, such as no child to wait for, gives
        // 1.
        if (r < 0 && errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A command killed by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

} // namespace kiv::session
