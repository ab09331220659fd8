// The session's end-to-end fixture: a session started from a shell script
// in a tmux pane of its own, with helpers to type into its shell and wait
// for what it prints. Header only, for the test files of the session.
#pragma once

#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_terminal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kiv::test {

inline const std::string bin = KIV_BIN_DIR;
inline const std::string probe_bin = KIV_PROBE_DIR;

// The second user of the peer tests, kivpeer; made when missing (the tests
// run as root in CI). False when the tests cannot make or be another user.
inline bool other_user() {
    if (::getuid() != 0) return false;
    if (run_command("id kivpeer").status == 0) return true;
    return run_command("useradd --system --no-create-home --shell /bin/sh kivpeer").status == 0;
}

// A session started from a shell script in a tmux pane: the script marks
// the screen before, keeps the terminal's modes, runs the session and
// prints its exit status.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() : tmux_(100, 30), dir_("kiv-session") {}
    void SetUp() override {
        if (run_command("command -v tmux").status != 0) GTEST_SKIP() << "no tmux (scripts/packages/session.txt)";
    }

    std::string script(const std::string& session_command) const {
        const std::string d = dir_.path().string();
        return "export PATH=" + probe_bin + ":" + bin + ":$PATH PS1='kiv$ ' SHELL=/bin/sh; cd " + d +
               "; printf 'before-session\\n'; stty -g > " + d + "/modes-before; " + session_command +
               "; echo \"session-status=$?\"; stty -g > " + d + "/modes-after; exec sleep 600";
    }
    // Starts `kivpc_probe /bin/sh` (or `command`) and waits for its prompt.
    void start(const std::string& command = "kivpc_probe /bin/sh") {
        ASSERT_TRUE(tmux_.start(script(command)));
        ASSERT_TRUE(tmux_.wait_for("kiv$")) << tmux_.screen();
    }
    // Runs shell text inside the session and waits for a line of its
    // output that starts with `marker` (the command line itself starts
    // with the prompt, so it never counts).
    std::string run(const std::string& text, const std::string& marker) {
        tmux_.type(text);
        EXPECT_TRUE(tmux_.wait_until([&](const std::string& s) {
            return s.rfind(marker, 0) == 0 || s.find("\n" + marker) != std::string::npos;
        })) << marker
            << "\n"
            << tmux_.screen();
        return tmux_.screen();
    }
    void learn_session() {
        // One value a line, so a long path cannot wrap a value apart.
        const std::string s = run("printf 'sock=%s\\npid=%s\\n' \"$KIV_SESSION\" \"$PPID\"", "pid=");
        socket_ = screen_value(s, "sock");
        pid_ = screen_value(s, "pid");
        ASSERT_FALSE(socket_.empty());
        ASSERT_FALSE(pid_.empty());
    }
    void load_probe() {
        run("kivprobe; echo load=$?", "load=0");
        ASSERT_NE(tmux_.screen().find("Probe installed."), std::string::npos);
    }
    void clear_screen() {
        tmux_.type("clear");
        // The prompt alone: a screen that only begins with one may be the
        // one from before the clear.
        ASSERT_TRUE(tmux_.wait_until([](const std::string& s) {
            return s.rfind("kiv$", 0) == 0 && s.find_first_not_of('\n', 4) == std::string::npos;
        })) << tmux_.screen();
    }
    // Keys, then a wait for what they bring up.
    void keys_for(const std::string& keys, const std::string& shown) {
        tmux_.keys(keys);
        ASSERT_TRUE(tmux_.wait_for(shown)) << keys << " should show " << shown << "\n" << tmux_.screen();
    }
    // ESC, screen by screen, until the pop-up is gone: another ESC only
    // while one of its windows (their frames) still shows, since an ESC
    // too many would reach the program below.
    void leave_until(const std::string& screen) {
        const std::string frame = "\u2592";
        for (int i = 0; i < 4 && tmux_.screen().find(frame) != std::string::npos; ++i) {
            const std::string now = tmux_.screen();
            tmux_.keys("Escape");
            (void)tmux_.wait_until([&](const std::string& s) { return s != now; });
        }
        ASSERT_TRUE(tmux_.wait_until([&](const std::string& s) { return s == screen; }))
            << "the screen exactly as before\n"
            << tmux_.screen();
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(dir_.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TmuxTerminal tmux_;
    TempDir dir_;
    std::string socket_, pid_;
};

} // namespace kiv::test
