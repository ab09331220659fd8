// posix_spawn with two pipes and a poll loop; a fed child gets in-memory
// files instead (memfd) for its inputs and its messages, and for its output
// a large pipe drained every few milliseconds: mandoc writes its text 16
// bytes at a time, and a write into a pipe nobody waits on costs half of
// one into a memfd. Safe to call from several threads at once: every
// descriptor is created close-on-exec, so a child started by one thread
// never holds another child's open.
#include "tools/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

int memory_file(std::string_view content) {
    const int fd = ::memfd_create("kiv", MFD_CLOEXEC);
    if (fd < 0) return -1;
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd;
}

// Reads what the pipe holds now, without waiting; false at its end.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Collects a child's output from the read end of its pipe until the child
// closes it. Waiting for the hang-up alone (no POLLIN) means no wake-up per
// write; a full pipe only holds the child until the next drain.
void collect_output(int fd, std::string& into) {
    constexpr int drain_ms = 4;
    pollfd p{fd, 0, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, drain_ms);
        if (ready < 0 && errno != EINTR) break;
        if (!drain(fd, into)) return;
    }
    while (drain(fd, into)) ::poll(&p, 1, drain_ms);
}

bool read_all(int fd, std::string& into) {
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        into.append(buffer, static_cast<std::size_t>(n));
        at += n;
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
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env = merged_environment(environment);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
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
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return result;
}

ProcessResult run_process_fed(std::vector<std::string> argv, const std::vector<std::string_view>& inputs,
                              std::vector<std::string>& names) {
    ProcessResult result;
    names.clear();
    if (argv.empty()) return result;
    int out_pipe[2] = {-1, -1};
    std::vector<int> files; // error, then the inputs
    auto close_files = [&] {
        for (int fd : files) {
            if (fd >= 0) ::close(fd);
        }
        close_pair(out_pipe);
    };
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    // As large as the system lets a pipe be without privileges; a smaller
    // one only makes the child wait for the drains more often.
    (void)::fcntl(out_pipe[0], F_SETPIPE_SZ, 1 << 20);
    (void)::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    files.push_back(memory_file({}));
    for (std::string_view input : inputs) files.push_back(memory_file(input));
    int highest = std::max(2, std::max(out_pipe[0], out_pipe[1]));
    for (int fd : files) {
        if (fd < 0) {
            close_files();
            return result;
        }
        highest = std::max(highest, fd);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, files[0], 2);
    // Above every descriptor this process holds, so that no dup2 lands on
    // a file still to be handed on. Opening /dev/fd/N opens the file anew,
    // from its start.
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const int child_fd = highest + 1 + static_cast<int>(k);
        posix_spawn_file_actions_adddup2(&actions, files[1 + k], child_fd);
        names.push_back("/dev/fd/" + std::to_string(child_fd));
        argv.push_back(names.back());
    }
    std::vector<char*> args = pointers(argv);
    const std::vector<std::string> env = merged_environment({});
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    out_pipe[1] = -1;
    if (spawned != 0) {
        close_files();
        return result;
    }
    result.started = true;
    collect_output(out_pipe[0], result.out);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    if (!read_all(files[0], result.err)) result.status = -1;
    close_files();
    return result;
}

} // namespace kiv
