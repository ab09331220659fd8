// posix_spawn with two pipes and a poll loop. Safe to call from several
// threads at once: the pipes are created close-on-exec, so a child started
// by one thread never holds another child's pipe open.
#include "tools/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

// Runs a program with both output streams piped back, gathers them until each reaches its end,
// then reaps the child and folds its wait status into one number. run_process prepares the
// argument and environment arrays, spawns, closes its own write ends and only then reads, because
// a pipe reports its end only when no write end is left open. Waiting comes after the reading,
// since a child stuck on a full pipe would never exit.
extern char** environ;

namespace kiv {

namespace {

// The caller's environment with `extra` laid over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    // The extra settings go in first and unchanged; an inherited entry follows only if none of
    // them has its name.
    std::vector<std::string> env(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const std::string& x : extra) {
            // The '=' test keeps names that merely start alike apart: PATH2=x does not replace
            // PATH, as the character after the fourth is '2'.
            if (x.size() > name.size() && x.compare(0, name.size(), name) == 0 && x[name.size()] == '=') {
                overridden = true;
                break;
            }
        }
        if (!overridden) env.emplace_back(entry);
    }
    return env;
}

void close_pair(int fds[2]) {
    // Closed entries become -1 and negative ones are skipped, so a half-closed or already closed
    // pair can be passed again.
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
}

} // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ProcessResult result;
    if (argv.empty()) return result;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        close_pair(out_pipe);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 do not inherit close-on-exec, so the child keeps streams 1 and 2
    // while the pipe ends themselves close.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env = merged_environment(environment);
    std::vector<char*> envp;
    // These pointers borrow from env, which must stay alive and unchanged until the spawn call
    // returns.
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Forgetting the closed numbers keeps close_pair from closing a descriptor that another thread
    // has since been given under the same number.
    out_pipe[1] = err_pipe[1] = -1;
    if (spawned != 0) {
        close_pair(out_pipe);
        close_pair(err_pipe);
        return result;
    }
    result.started = true;

    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up is reported unasked, and the
            // read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1; // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    // Descriptors are still open here only if poll itself failed.
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // An exit gives the child's own status; signal 15, for example, gives 128 + 15 = 143.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return result;
}

} // namespace kiv
