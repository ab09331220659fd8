// The session in a real terminal (tmux), used as a person uses it: kivpc
// with a shell, resizing, leaving (the command's exit, SIGTERM, a killed
// session), the request socket's security and faults, a flood of output;
// and the pop-up path with the probe resident program: loading it in the
// shell, the hot key over the shell's screen, paste, kivcall and kivuse.
#include "client/request_protocol.hpp"
#include "client/resident_call.hpp"
#include "raw_socket.hpp"
#include "session_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kiv::test {
namespace {

// Drives kivpc through tmux by typing commands and keys, then waiting for text on the screen,
// since everything in the pane happens asynchronously. Exit statuses are mostly echoed by the
// shell and read off the screen in the same way. Tests that use socket_ or pid_ call
// learn_session() first, and those that press the hot key for a pop-up first load the probe.
// Screens are captured before a pop-up or message where the test has to show that the old contents
// come back.
TEST_F(SessionTest, AShellRunsAndItsExitEndsTheSessionAndRestoresTheTerminal) {
    start();
    // The typed line holds $((1+1)) and only the output holds the 2, so a match proves that the
    // shell ran the command and not just that the keys were echoed.
    run("echo inside-the-$((1+1))-session", "inside-the-2-session");
    EXPECT_EQ(tmux_.format("#{alternate_on}"), "0") << "the session's output is on the terminal's own screen";
    learn_session();
    const std::string rows = run("stty size; echo size-done", "size-done");
    // stty prints rows before columns, the reverse of the order in which the tmux terminals are
    // given their size.
    EXPECT_NE(rows.find("30 100"), std::string::npos) << "the terminal's own size";
    // What a pop-up showing a picture keeps in the private directory goes too.
    std::ofstream(std::filesystem::path(socket_).parent_path() / "KIVKIVKI.VID") << "the text screen";
    tmux_.type("exit 7");
    ASSERT_TRUE(tmux_.wait_for("session-status=7")) << tmux_.screen();
    const std::string after = tmux_.screen();
    // rfind() from position 0 can match only at the very start, so this asks whether the screen
    // begins with the text.
    EXPECT_EQ(after.rfind("before-session\n", 0), 0u) << "what was on the screen before stays:\n" << after;
    EXPECT_NE(after.find("inside-the-2-session"), std::string::npos) << "and so does the session's output\n" << after;
    EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(read_file("modes-before"), read_file("modes-after"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket_).parent_path())) << "no socket left behind";
}

TEST_F(SessionTest, SigtermEndsTheSessionAndRemovesItsSocket) {
    start();
    learn_session();
    struct stat st {};
    const auto dir = std::filesystem::path(socket_).parent_path();
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must give the owner full access and
    // everybody else none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(run_command("kill -TERM " + pid_).status, 0);
    // 143 is 128 + 15, the shell's status for SIGTERM. The checks below tell an orderly end from a
    // plain death by the signal: the directory must be gone and the terminal modes restored.
    ASSERT_TRUE(tmux_.wait_for("session-status=143")) << tmux_.screen();
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(read_file("modes-before"), read_file("modes-after"));
}

TEST_F(SessionTest, AStaleDirectoryOfAKilledSessionDoesNotStopANewOne) {
    start();
    learn_session();
    const auto stale = std::filesystem::path(socket_).parent_path();
    ASSERT_EQ(run_command("kill -KILL " + pid_).status, 0);
    // 137 is 128 + 9. SIGKILL cannot be caught, so the session gets no chance to remove its
    // directory.
    ASSERT_TRUE(tmux_.wait_for("session-status=137")) << tmux_.screen();
    ASSERT_TRUE(std::filesystem::exists(stale)) << "a killed session cannot clean up";
    // The second session starts while the stale directory is still there, and loading the probe
    // shows that its own requests work.
    TmuxTerminal second(100, 30);
    ASSERT_TRUE(second.start(script("kivpc_probe /bin/sh")));
    ASSERT_TRUE(second.wait_for("kiv$")) << second.screen();
    second.type("kivprobe; echo load=$?");
    EXPECT_TRUE(second.wait_for("load=0")) << second.screen();
    // The killed session's directory has no owner left to remove it, so the test does.
    std::filesystem::remove_all(stale);
}

TEST_F(SessionTest, AResizePicksTheRowsAgainAndKeepsTheSessionUsable) {
    start();
    tmux_.resize(100, 60);
    tmux_.type("stty size; echo size-one");
    ASSERT_TRUE(tmux_.wait_for("60 100")) << tmux_.screen();
    // clear wipes the typed command line, so the 48 empty lines fill the rows from the top and
    // bottom-row lands on row 49.
    run("clear; i=0; while [ $i -lt 48 ]; do echo; i=$((i+1)); done; echo bottom-row", "bottom-row");
    std::string s = tmux_.screen();
    std::size_t line = 0;
    // Counts the line breaks before the text, which is its row counted from 0. Had the session
    // kept 30 rows, the output would have scrolled and the count would be 28, with the prompt on
    // the last row.
    for (std::size_t at = 0; at < s.find("bottom-row"); ++at) line += s[at] == '\n';
    EXPECT_EQ(line, 48u) << "the 49th of 60 rows";
    tmux_.resize(100, 30);
    // The resize reaches the session as a signal, a moment later.
    run("clear; while [ \"$(stty size)\" != '30 100' ]; do sleep 0.02; done; echo rows-back", "rows-back");
    // This is below the 25 rows of 80 columns a pop-up needs, yet a shell that is already running
    // must go on working.
    tmux_.resize(70, 20);
    run("echo still-usable-$((3*3))", "still-usable-9");
    tmux_.resize(100, 30);
    run("echo usable-again", "usable-again");
}

TEST_F(SessionTest, AHotKeyInATerminalShrunkBelowThePcScreenGetsTheMessageInstead) {
    start();
    load_probe();
    const struct {
        int columns, rows;
        const char* stty;
    } small[] = {{70, 30, "30 70"}, {100, 20, "20 100"}};
    for (const auto& size : small) {
        tmux_.resize(size.columns, size.rows);
        // The loop holds the marker back until the shell sees the new size, so the hot key is not
        // pressed ahead of the resize.
        run(std::string("clear; while [ \"$(stty size)\" != '") + size.stty +
                "' ]; do sleep 0.02; done; echo small-now",
            "small-now");
        // Taken before the key is pressed; the screen must return to exactly this once the message
        // goes.
        const std::string before = tmux_.screen();
        tmux_.keys("M-/");
        ASSERT_TRUE(tmux_.wait_for("a session needs at least 25 rows of 80 columns")) << size.stty << "\n"
                                                                                      << tmux_.screen();
        EXPECT_NE(tmux_.screen().find("the terminal has " + std::to_string(size.rows) + " rows of " +
                                      std::to_string(size.columns) + " columns;"),
                  std::string::npos)
            << tmux_.screen();
        EXPECT_EQ(tmux_.screen().find("Probe pop-up"), std::string::npos) << tmux_.screen();
        // The message goes, the screen is the program's again, and no
        // pop-up comes later.
        ASSERT_TRUE(tmux_.wait_until([&](const std::string& s) { return s == before; })) << tmux_.screen();
        // Shows that the keyboard is the shell's again after the message, not only the screen.
        run("echo typed-after-$((2*3))", "typed-after-6");
        EXPECT_EQ(tmux_.screen().find("Probe pop-up"), std::string::npos) << tmux_.screen();
    }
    // Grown back, the hot key pops up again.
    tmux_.resize(100, 30);
    run("clear; while [ \"$(stty size)\" != '30 100' ]; do sleep 0.02; done; echo big-again", "big-again");
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
}

TEST(SessionStartTest, ATerminalTooSmallOrNoneAtAllGetsAClearMessage) {
    TmuxTerminal small(70, 20);
    // The sleep keeps the pane alive after kivpc has exited, so that the message and the status
    // can still be read from it.
    ASSERT_TRUE(small.start(bin + "/kivpc /bin/sh; echo \"status=$?\"; exec sleep 600"));
    ASSERT_TRUE(small.wait_for("status=1")) << small.screen();
    EXPECT_NE(small.screen().find("a session needs at least 25 rows of 80 columns"), std::string::npos)
        << small.screen();
    // Run outside tmux with its error output captured; the message must now name the missing
    // terminal instead of its size.
    const auto r = run_command(bin + "/kivpc /bin/true");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a session needs a terminal"), std::string::npos) << r.err;
}

TEST_F(SessionTest, StalledTruncatedAndOversizedClientsLeaveTheSessionWorking) {
    start();
    learn_session();
    load_probe();
    // This client connects and sends nothing. It stays open across the shell command and the
    // kivcall below, so both must work while the session is still waiting for it.
    const int stalled = connect_to(socket_);
    ASSERT_GE(stalled, 0);
    run("echo alive-while-stalled", "alive-while-stalled");
    tmux_.type("kivcall 1 prin");
    ASSERT_TRUE(tmux_.wait_for("Entry: prin")) << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Entry: prin")) << tmux_.screen();

    // The last two header bytes are the payload length, low byte first. The first request
    // announces 100 bytes and brings one; the second announces 0x2710, which is the 10000 bytes
    // the resize appends.
    std::vector<std::uint8_t> truncated = {'K', 'I', 'V', 'Q', 1, 0, 0x48, 0x31, 1, 0, 100, 0, 'a'};
    std::vector<std::uint8_t> oversized = {'K', 'I', 'V', 'Q', 1, 0, 0x48, 0x31, 1, 0, 0x10, 0x27};
    oversized.resize(session::header_size + 10000, 'x');
    for (const auto& [bytes, status] : {std::pair{truncated, 1}, std::pair{oversized, 2}}) {
        // The session may close before it has taken the whole oversized request. MSG_NOSIGNAL
        // turns the SIGPIPE this could raise into an error from send(), so the test process lives
        // on.
        const int fd = connect_to(socket_);
        ASSERT_GE(fd, 0);
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Only the sending side was shut down: the session sees the end of the request, and its
        // answer can still be read here.
        EXPECT_EQ(answer_status(fd), status);
        ::close(fd);
    }
    EXPECT_EQ(answer_status(stalled), 1) << "the stalled client is dropped at its deadline";
    ::close(stalled);
    // After all three bad clients a request still gets its normal answer, here 2 for an entry that
    // is not found.
    run("kivcall 1 nothing-like-this; echo rc=$?", "rc=2");
    clear_screen();
    tmux_.keys("M-/");
    EXPECT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    tmux_.keys("Escape");
    EXPECT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
}

TEST_F(SessionTest, PeersOfAnotherUserAreRefused) {
    // Both halves need processes of two users: first root connects to kivpeer's session, then
    // kivpeer calls into root's.
    if (!other_user()) GTEST_SKIP() << "needs root to make a second user";
    // A session of kivpeer's: root's connection reaches it and is refused.
    ASSERT_TRUE(tmux_.start(
        "cd /tmp; exec setpriv --reuid=kivpeer --regid=kivpeer --clear-groups env -u XDG_RUNTIME_DIR -u TMPDIR "
        "PS1='kiv$ ' " +
        probe_bin + "/kivpc_probe /bin/sh"));
    ASSERT_TRUE(tmux_.wait_for("kiv$")) << tmux_.screen();
    learn_session();
    // The client sees a directory that is not its user's and says nothing;
    // a raw connection that goes ahead is refused by the session.
    session::Request ident;
    ident.ax = session::help_service;
    session::Answer a;
    EXPECT_EQ(session::session_request(ident, a, socket_), session::CallStatus::untrusted);
    const int raw = connect_to(socket_);
    ASSERT_GE(raw, 0);
    // Nothing was sent on this connection, so the refusal depends on who connected and not on what
    // was asked.
    EXPECT_EQ(answer_status(raw), static_cast<int>(session::AnswerStatus::refused));
    ::close(raw);
    run("echo still-here", "still-here");

    // A session of root's: kivpeer cannot even reach the private directory.
    TmuxTerminal mine(100, 30);
    ASSERT_TRUE(mine.start(script("kivpc_probe /bin/sh")));
    ASSERT_TRUE(mine.wait_for("kiv$")) << mine.screen();
    // Service 5 unloads the resident program, so a call that got through would be noticed by the
    // kivcall 3 that follows.
    mine.type("kivprobe >/dev/null; setpriv --reuid=kivpeer --regid=kivpeer --clear-groups " + bin +
              "/kivcall 5; echo peer=$?");
    // The same status kivcall gives where nothing is resident, as in a shell outside any session.
    EXPECT_TRUE(mine.wait_for("peer=4")) << mine.screen();
    mine.type("kivcall 3 >/dev/null; echo mine=$?");
    EXPECT_TRUE(mine.wait_for("mine=0")) << "the probe is still there for its own user\n" << mine.screen();
}

// Reads the VmRSS line of /proc/<pid>/status. For "VmRSS:   20480 kB", substr(6) drops the label,
// and stol() skips the blanks and stops at the unit, giving 20480. The result is -1 when the
// process is gone or the line is absent, which the caller rules out before comparing.
long resident_kilobytes(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST_F(SessionTest, AFloodOfOutputWhileTheHotKeyIsPressed) {
    // Under AddressSanitizer freed memory waits in a quarantine of 256 MiB
    // before it is reused; a small one keeps the growth measured here ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The added option stands last, so it overrides a quarantine size already set in the inherited
    // options while the rest of them stay in force.
    start(std::string("ASAN_OPTIONS='") + (asan ? asan : "") + ":quarantine_size_mb=4' kivpc_probe /bin/sh");
    learn_session();
    load_probe();
    // Measured once the probe is loaded, so that loading it does not count as growth.
    const long before = resident_kilobytes(pid_);
    ASSERT_GT(before, 0);
    tmux_.type("yes | head -c 50000000; echo flood-done-$((6*7))");
    // Output must already be running when the hot key is pressed, otherwise the pop-up would open
    // over a quiet shell.
    ASSERT_TRUE(tmux_.wait_for("y\ny\ny")) << tmux_.screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up", std::chrono::seconds(30))) << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up", std::chrono::seconds(30))) << tmux_.screen();
    ASSERT_TRUE(tmux_.wait_for("flood-done-42", std::chrono::seconds(120))) << tmux_.screen();
    const std::string s = tmux_.screen();
    // The byte count is even, so the flood ends with a whole "y" line and the marker starts a line
    // of its own. Finding this exact run shows that the end of the stream arrived complete and in
    // order.
    EXPECT_NE(s.find("y\ny\nflood-done-42\nkiv$"), std::string::npos) << "the last of the output, then the prompt\n"
                                                                      << s;
    const long after = resident_kilobytes(pid_);
    // Both figures are in KiB, so the allowance is 64 MiB: from 20000 the limit would be 85536.
    EXPECT_LT(after, before + 64 * 1024) << "kivpc grew from " << before << " to " << after << " KiB";
}

TEST_F(SessionTest, TheHotKeyPopsUpOverTheShellAndEscRestoresItsScreen) {
    start();
    // The blank in the name checks that the shell's directory reaches DOS in one piece.
    std::filesystem::create_directory(dir_.path() / "sub dir");
    load_probe();
    clear_screen();
    run("cd 'sub dir'; printf 'one\\ttwo\\n\\033[1;31mred\\033[0m\\n'; echo listed", "listed");
    // run() has seen "listed" by now, so the listing is part of what has to come back after Esc.
    const std::string before = tmux_.screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    EXPECT_NE(tmux_.screen().find("dir: " + (dir_.path() / "sub dir").string()), std::string::npos)
        << "DOS's directory is the shell's\n"
        << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_until([&](const std::string& s) { return s == before; })) << tmux_.screen();
    run("echo typing-works", "typing-works");
}

TEST_F(SessionTest, APasteReachesTheShellAsTypedKeys) {
    start();
    load_probe();
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    tmux_.keys("p");
    // The match needs the command at the prompt, its output and a new prompt, so the paste must
    // have included the Enter that ran it.
    EXPECT_TRUE(tmux_.wait_for("kiv$ echo pasted-by-probe\npasted-by-probe\nkiv$")) << tmux_.screen();
}

TEST_F(SessionTest, KivcallShowsAnEntryAndReportsTheResult) {
    start();
    learn_session();
    load_probe();
    tmux_.type("kivcall 1 prin; echo rc=$?");
    ASSERT_TRUE(tmux_.wait_for("Entry: prin")) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("rc="), std::string::npos) << "kivcall waits for the viewer to close";
    tmux_.keys("Escape");
    // The typed line has rc=$?, so rc=0 can only be the result, printed after Esc has closed the
    // viewer.
    ASSERT_TRUE(tmux_.wait_for("rc=0")) << tmux_.screen();
    run("kivcall 1 nothing-like-this; echo rc=$?", "rc=2");
    EXPECT_NE(tmux_.screen().find("kivcall: no entry for nothing-like-this"), std::string::npos);

    // While a hot-key pop-up is open, a request gets the kernel's busy answer.
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    // The request comes from outside the session's shell while the pop-up is open; KIV_SESSION
    // tells kivcall which socket to use.
    const auto r = run_command("KIV_SESSION=" + kiv::test::quoted(socket_) + " " + bin + "/kivcall 1 printf");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("busy"), std::string::npos) << r.err;
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
}

TEST_F(SessionTest, KivuseSwitchesFilesAndSettingsGoOutAndIn) {
    start();
    load_probe();
    run("kivuse manual; echo use=$?", "use=0");
    run("kivcall 3 snap; echo read=$?", "read=0");
    const std::string snap = read_file("snap");
    ASSERT_EQ(snap.size(), 469u);
    // Ten characters and the terminating zero. The explicit length keeps that zero in the string,
    // so the comparison also proves where the name ends.
    EXPECT_EQ(snap.substr(0, 11), std::string("manual.KIV\0", 11)) << "sent as typed, .KIV appended";
    // The name is changed to other before the snapshot is written back. The two files can match
    // only if kivcall 4 really restored manual.KIV along with the other settings.
    run("kivuse other; kivcall 4 snap; echo write=$?; kivcall 3 again; cmp snap again && echo same-settings", "write=");
    EXPECT_TRUE(tmux_.wait_for("same-settings")) << tmux_.screen();
    const std::string long_name(61, 'n'); // with ".KIV", one more than the 64 of the name field
    run("kivuse " + long_name + "; echo long=$?", "long=1");
    EXPECT_NE(tmux_.screen().find("Name too long"), std::string::npos) << tmux_.screen();
    // snap still holds the settings from before the long name, so equality shows that the rejected
    // call changed nothing.
    run("kivcall 3 kept; cmp snap kept && echo name-unchanged", "name-unchanged");
    run("kivuse; echo noarg=$?", "noarg=");
    EXPECT_NE(tmux_.screen().find("Must specify a filename to be used by Kivdoc.\nDo not include the extension."),
              std::string::npos);
}

TEST_F(SessionTest, UnloadingLeavesNothingResident) {
    start();
    load_probe();
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    // The probe is unloaded from inside its own pop-up here; further down the same is done from
    // the shell with kivcall 5.
    tmux_.keys("x");
    ASSERT_TRUE(tmux_.wait_for("Probe removed.")) << tmux_.screen();
    tmux_.keys("Escape");
    // A lone ESC is told from Alt with the next key only by a pause.
    ASSERT_TRUE(tmux_.wait_gone("Probe removed.")) << tmux_.screen();
    run("kivuse manual; echo use=$?", "use=1");
    EXPECT_NE(tmux_.screen().find("KIV not loaded or wrong version"), std::string::npos);
    // The same session must accept the program again after it was removed.
    load_probe();
    run("kivcall 5; echo unload=$?", "unload=0");
    EXPECT_NE(tmux_.screen().find("removed"), std::string::npos);
    // The first kivcall 5 found the program and removed it; the second finds nothing resident and
    // returns 4.
    run("kivcall 5; echo again=$?", "again=4");
}

TEST_F(SessionTest, TheResidentCommandOutsideASessionStartsOneWithItLoaded) {
    // The resident command is started directly in place of kivpc, so it has to bring up the
    // session itself.
    start("kivprobe");
    EXPECT_NE(tmux_.screen().find("Probe resident 1.0\nProbe installed."), std::string::npos) << tmux_.screen();
    // The program is already resident, so a second load must fail with 1 and leave the first in
    // place.
    run("kivprobe; echo again=$?", "again=1");
    EXPECT_NE(tmux_.screen().find("Probe already loaded."), std::string::npos);
    // exit without a number hands on the status of the last command. That was the echo, so the
    // session ends with 0 although kivprobe returned 1.
    tmux_.type("exit");
    EXPECT_TRUE(tmux_.wait_for("session-status=0")) << tmux_.screen();
}

TEST(KivuseTest, OutsideASessionNothingIsResident) {
    // The tests may themselves run in a shell that has KIV_SESSION set; without the unset the
    // commands could reach that session.
    const auto r = run_command("unset KIV_SESSION; " + bin + "/kivuse manual");
    EXPECT_EQ(r.out, "KIV not loaded or wrong version\n");
    EXPECT_EQ(r.status, 1);
    const auto c = run_command("unset KIV_SESSION; " + bin + "/kivcall 1 printf");
    EXPECT_EQ(c.status, 4);
}

} // namespace
} // namespace kiv::test
