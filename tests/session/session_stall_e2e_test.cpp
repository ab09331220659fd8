// The session on a terminal that stops reading (an outer client suspended,
// a terminal gone still): a flood of output, then the hot key and the
// request socket, while nothing the session writes is read. Both must go on
// working; once the terminal reads again the session is usable.
#include "session/pty_process.hpp"
#include "session_fixture.hpp"
#include "tests/support/file_bytes.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kiv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` until it holds, for at most `limit`.
template <typename Done>
bool eventually(Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A session with the probe resident whose command floods a terminal that
// reads nothing, then runs `then` (a shell); `dir` gets the socket's name in
// "sock" and "flooded" once the flood has ended.
void start_flooded(session::PtyProcess& user, const TempDir& dir, const std::string& then = "exec /bin/sh") {
    const std::string d = dir.path().string();
    // Ten megabytes that the terminal never reads, then a shell.
    const std::string script = "printf %s \"$KIV_SESSION\" > " + d + "/sock.new && mv " + d + "/sock.new " + d +
                               "/sock; kivprobe >/dev/null; yes 'a line of the flood nobody reads' | head -c 10000000; "
                               "touch " +
                               d + "/flooded; " + then;
    std::string error;
    ASSERT_TRUE(user.spawn({probe_bin + "/kivpc_probe", "/bin/sh", "-c", script},
                           {"PATH=" + probe_bin + ":" + bin + ":" + std::getenv("PATH"), "TERM=xterm-256color",
                            "SHELL=/bin/sh", "PS1=kiv$ "},
                           {"KIV_SESSION", "TMUX"}, 25, 80, error))
        << error;
}

TEST(StalledTerminalTest, ATerminalThatStopsReadingLeavesTheHotKeyAndTheSocketWorking) {
    TempDir dir("kiv-stall");
    session::PtyProcess user;
    start_flooded(user, dir);
    auto exists = [&](const char* name) { return std::filesystem::exists(dir.path() / name); };
    // The program's output is not stopped by the terminal: the session
    // takes it all, and the screen it makes waits for the terminal.
    ASSERT_TRUE(eventually([&] { return exists("flooded"); })) << "the flood ended though the terminal read nothing";
    const std::string call =
        "KIV_SESSION=" + quoted(read_text(dir.path() / "sock")) + " " + bin + "/kivcall 3 /dev/null";
    EXPECT_EQ(run_command(call).status, 0) << "the socket answers";

    auto type = [&](const std::string& keys) {
        ASSERT_EQ(::write(user.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    type("\x1b/");
    EXPECT_TRUE(eventually([&] { return run_command(call).status == 5; })) << "the hot key pops up: the help is busy";
    type("\x1b");
    EXPECT_TRUE(eventually([&] { return run_command(call).status == 0; })) << "ESC ends the pop-up";

    // The terminal reads again: the session is there, and usable.
    std::string seen;
    auto read_some = [&] {
        pollfd p{user.master(), POLLIN, 0};
        char buffer[65536];
        while (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(user.master(), buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    (void)read_some();
    type("echo back-$((6*7))\r");
    EXPECT_TRUE(eventually([&] { return !read_some() || seen.find("back-42") != std::string::npos; }))
        << seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0);
    type("exit\r");
    EXPECT_EQ(user.wait(), 0);
}

TEST(StalledTerminalTest, SigtermEndsASessionWhoseTerminalReadsNothing) {
    TempDir dir("kiv-stall");
    session::PtyProcess user;
    start_flooded(user, dir);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir.path() / "flooded"); }));
    const std::string socket = read_text(dir.path() / "sock");
    ASSERT_EQ(::kill(user.pid(), SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(eventually([&] { return ::waitpid(user.pid(), &status, WNOHANG) == user.pid(); }))
        << "the session ends though its terminal takes nothing";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_FALSE(std::filesystem::exists(socket)) << "its socket is removed";
}

TEST(StalledTerminalTest, ASessionEndsWithItsCommandThoughItsTerminalReadsNothing) {
    TempDir dir("kiv-stall");
    session::PtyProcess user;
    start_flooded(user, dir, "exit 3");
    int status = 0;
    EXPECT_TRUE(eventually([&] { return ::waitpid(user.pid(), &status, WNOHANG) == user.pid(); }))
        << "the session ends: leaving its screen does not wait for the terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

} // namespace
} // namespace kiv::test
