// The command of the session on a pseudo-terminal: started in a session of
// its own with the slave as its controlling terminal, resized with the
// user's terminal, and asked for the current directory of whatever runs in
// its foreground.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiv::session {

class PtyProcess {
public:
    PtyProcess() = default;
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Starts `argv` (argv[0] searched on PATH) with `environment` added to
    // (or replacing entries of) this process's environment, and `unset`
    // names removed from it.
    [[nodiscard]] bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                             const std::vector<std::string>& unset, int rows, int columns, std::string& error);

    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    void resize(int rows, int columns);
    // The current directory of the terminal's foreground process group leader.
    [[nodiscard]] std::optional<std::filesystem::path> foreground_directory() const;
    // The terminal's foreground process group (0 when none).
    [[nodiscard]] pid_t foreground_group() const;
    // Closes the terminal's master side: its processes are hung up.
    void close_master();
    // Sends a signal to the command's process group.
    void signal_group(int signal) const;
    // Waits for the command to end: its exit status, 128 + signal when killed.
    [[nodiscard]] int wait();

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

} // namespace kiv::session
