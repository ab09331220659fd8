// The session against what a user or another program may do to it: a
// command's children get the signals a terminal sends them, a machine stuck
// for good and a crash of the host still give the terminal back and remove
// the socket, the socket refuses calls that are not the help's, a crowd of
// stalled clients costs nothing, kivuse during a pop-up says the help is
// busy, and a long TMPDIR still gets a session.
#include "raw_socket.hpp"
#include "session_fixture.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Text after the session, typed into the pane: shown only when the terminal
// echoes again, as it did before the session.
void expect_terminal_back(TmuxTerminal& tmux, const std::string& modes_before, const std::string& modes_after) {
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
    EXPECT_EQ(modes_before, modes_after) << "the terminal's modes as before the session";
    tmux.type("typed-after-the-end", false);
    EXPECT_TRUE(tmux.wait_for("typed-after-the-end")) << tmux.screen();
}

TEST_F(SessionTest, ChildrenGetTheSignalsATerminalSends) {
    start();
    run("sleep 100 & grep SigBlk /proc/$!/status | tr -d ' \\t'; kill %1; wait; echo listed", "listed");
    EXPECT_NE(tmux_.screen().find("SigBlk:0000000000000000"), std::string::npos) << "nothing blocked\n"
                                                                                 << tmux_.screen();
    clear_screen();
    tmux_.type("sleep 100");
    ASSERT_TRUE(tmux_.wait_for("kiv$ sleep 100\n")) << tmux_.screen();
    tmux_.keys("C-c");
    ASSERT_TRUE(tmux_.wait_for("kiv$ sleep 100\n^C\nkiv$")) << "Ctrl-C interrupts the command\n" << tmux_.screen();
    run("echo status=$?", "status=");
    EXPECT_NE(tmux_.screen().find("\nstatus=130"), std::string::npos) << tmux_.screen();
}

TEST_F(SessionTest, SigtermEndsASessionWhoseMachineIsStuck) {
    start();
    learn_session();
    load_probe();
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    tmux_.keys("h");
    // The probe marks the moment it sticks; the screen cannot show it then.
    const auto mark = dir_.path() / "probe-stuck";
    for (int i = 0; i < 1500 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(mark)) << "the probe never got the key\n" << tmux_.screen();
    std::ofstream(fs::path(socket_).parent_path() / "KIVKIVKI.VID") << "the text screen";
    ASSERT_EQ(run_command("kill -TERM " + pid_).status, 0);
    const bool ended = tmux_.wait_for("session-status=143");
    if (!ended) (void)run_command("kill -KILL " + pid_);
    ASSERT_TRUE(ended) << "the session did not end\n" << tmux_.screen();
    EXPECT_FALSE(fs::exists(fs::path(socket_).parent_path())) << "no socket directory left";
    expect_terminal_back(tmux_, read_file("modes-before"), read_file("modes-after"));
}

struct Crash {
    const char* signal;
    int number;
};
void PrintTo(const Crash& c, std::ostream* os) {
    *os << "SIG" << c.signal;
}

class SessionCrashTest : public SessionTest, public ::testing::WithParamInterface<Crash> {};

TEST_P(SessionCrashTest, ACrashGivesTheTerminalBackAndRemovesTheSocket) {
    // No core file in the test's directory.
    start("ulimit -c 0; kivpc_probe /bin/sh");
    learn_session();
    // A program on the alternate screen, as an editor would be.
    run("printf '\\033[?1049h'; echo on-the-alternate-screen", "on-the-alternate-screen");
    ASSERT_EQ(tmux_.format("#{alternate_on}"), "1");
    // What a pop-up showing a picture keeps in the private directory.
    std::ofstream(fs::path(socket_).parent_path() / "KIVKIVKI.VID") << "the text screen";
    ASSERT_EQ(run_command(std::string("kill -") + GetParam().signal + " " + pid_).status, 0);
    const std::string status = "session-status=" + std::to_string(128 + GetParam().number);
    ASSERT_TRUE(tmux_.wait_for(status)) << tmux_.screen();
    EXPECT_FALSE(fs::exists(fs::path(socket_).parent_path())) << "no socket directory left";
    expect_terminal_back(tmux_, read_file("modes-before"), read_file("modes-after"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionCrashTest,
                         ::testing::Values(Crash{"SEGV", 11}, Crash{"ABRT", 6}, Crash{"BUS", 7}, Crash{"FPE", 8},
                                           Crash{"ILL", 4}),
                         [](const ::testing::TestParamInfo<Crash>& p) { return std::string(p.param.signal); });

// A request as a raw client sends it: the header, then the data.
std::vector<std::uint8_t> interrupt_request(std::uint16_t ax, std::uint16_t cx) {
    session::Request r;
    r.ax = ax;
    r.cx = cx;
    return session::encode_request(r);
}

int send_and_answer(const std::string& socket, const std::vector<std::uint8_t>& bytes) {
    const int fd = connect_to(socket);
    if (fd < 0) return -2;
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const int status = answer_status(fd);
    ::close(fd);
    return status;
}

TEST_F(SessionTest, TheSocketRefusesCallsThatAreNotTheHelpsAtRestAndDuringAPopUp) {
    start();
    learn_session();
    load_probe();
    const int forbidden = static_cast<int>(session::AnswerStatus::forbidden);
    struct Case {
        std::uint16_t ax, cx;
        const char* what;
    };
    const Case cases[] = {
        {0x0000, 0, "read a key"},
        {0x0100, 0, "peek at a key"},
        {0x0500, 0x1E61, "stuff a key"},
        {0x3148, 6, "a request no client sends"},
        {0x3148, 0xFFFF, "a request code out of range"},
    };
    for (const auto& c : cases) EXPECT_EQ(send_and_answer(socket_, interrupt_request(c.ax, c.cx)), forbidden) << c.what;
    clear_screen();
    run("echo hello", "hello");
    EXPECT_NE(tmux_.screen().find("kiv$ echo hello\nhello"), std::string::npos) << "no key was taken\n"
                                                                                << tmux_.screen();

    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    for (const auto& c : cases) EXPECT_EQ(send_and_answer(socket_, interrupt_request(c.ax, c.cx)), forbidden) << c.what;
    EXPECT_EQ(send_and_answer(socket_, interrupt_request(0x3148, 0)), 0) << "identification passes";
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << "the pop-up still takes its own keys\n" << tmux_.screen();
    run("echo after-the-pop-up", "after-the-pop-up");
}

TEST_F(SessionTest, ACrowdOfStalledClientsCostsTheOthersNothing) {
    start();
    learn_session();
    load_probe();
    std::vector<int> stalled;
    for (int i = 0; i < 40; ++i) {
        const int fd = connect_to(socket_);
        ASSERT_GE(fd, 0);
        stalled.push_back(fd);
    }
    run("kivcall 3 >/dev/null; echo read=$?", "read=");
    EXPECT_NE(tmux_.screen().find("\nread=0"), std::string::npos) << "served while 40 clients stall\n"
                                                                  << tmux_.screen();
    for (int fd : stalled) ::close(fd);
}

TEST_F(SessionTest, KivuseDuringAPopUpSaysTheHelpIsBusy) {
    start();
    learn_session();
    load_probe();
    run("kivuse first; echo use=$?", "use=0");
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    const auto r = run_command("KIV_SESSION=" + kiv::test::quoted(socket_) + " " + bin + "/kivuse second");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("busy"), std::string::npos) << r.out;
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
    run("kivcall 3 snap; echo read=$?", "read=0");
    EXPECT_EQ(read_file("snap").substr(0, 10), std::string("first.KIV\0", 10)) << "the help file is the one before";
}

TEST_F(SessionTest, ALongTmpdirStillGetsASession) {
    const fs::path long_dir = dir_.path() / std::string(100, 't');
    fs::create_directories(long_dir);
    start("TMPDIR=" + kiv::test::quoted(long_dir.string()) + " XDG_RUNTIME_DIR= kivpc_probe /bin/sh");
    learn_session();
    EXPECT_EQ(fs::path(socket_).parent_path().parent_path(), "/tmp") << socket_;
    load_probe();
}

} // namespace
} // namespace kiv::test
