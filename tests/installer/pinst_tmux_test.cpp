// kivpinst end to end in tmux, as a person uses it: keys sent to a real
// terminal, each followed by a wait for what it brings up, the screen read
// back, the edited file compared byte for byte. A test skips itself when
// tmux or what it needs is not built.
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_terminal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

const std::string bin = KIV_BIN_DIR;
const std::string tests_dir = KIV_TESTS_DIR;
const std::string stand_in = tests_dir + "/config_block_probe";

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PinstTmuxTest : public ::testing::Test {
protected:
    PinstTmuxTest() : tmux_(80, 25), work_("pinst-tmux") {}
    void SetUp() override {
        if (run_command("command -v tmux").status != 0) GTEST_SKIP() << "no tmux (scripts/packages/session.txt)";
        if (!fs::exists(stand_in)) GTEST_SKIP() << "the stand-in is not built";
    }
    // Runs `command` in the work directory; the pane then shows EXIT=status.
    void start(const std::string& command) {
        ASSERT_TRUE(tmux_.start("cd " + quoted(work_.path().string()) + " && export TERM=xterm-256color PATH=" + bin +
                                ":$PATH SHELL=/bin/sh PS1='kiv$ '; " + command + "; echo EXIT=$?; exec sleep 600"));
    }
    // Keys, then a wait for what they bring up.
    void press(const std::string& keys, const std::string& shown) {
        tmux_.keys(keys);
        ASSERT_TRUE(tmux_.wait_for(shown)) << keys << " should show " << shown << "\n" << tmux_.screen();
    }
    // Keys, then a wait until `gone` has left the screen.
    void press_away(const std::string& keys, const std::string& gone) {
        tmux_.keys(keys);
        ASSERT_TRUE(tmux_.wait_gone(gone)) << keys << " should remove " << gone << "\n" << tmux_.screen();
    }
    void copy_stand_in(const std::string& from = stand_in) {
        fs::copy_file(from, work_.path() / "kivtop", fs::copy_options::overwrite_existing);
        fs::copy_file(from, work_.path() / "before", fs::copy_options::overwrite_existing);
    }
    [[nodiscard]] bool unchanged() const {
        return bytes_of(work_.path() / "before") == bytes_of(work_.path() / "kivtop");
    }
    [[nodiscard]] std::size_t files_in_work() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(work_.path()), fs::directory_iterator{}));
    }
    // The edits made in the main menu's hot-key screen: ALT K for the main menu.
    void set_main_hot_key_to_alt_k() {
        press("H", "Return to KIVPINST menu");
        press("M", "Press main menu hotkey now");
        press("M-k", "ALT K");
        // Apart from the next key, or the terminal reads ESC E as Alt-E.
        press_away("Escape", "Return to KIVPINST menu");
        press("E", "Save changes to file?");
        press("Y", "EXIT=0");
    }

    TmuxTerminal tmux_;
    TempDir work_;
};

TEST_F(PinstTmuxTest, TwoColoursChangedAndSavedChangeOnlyTheirBytes) {
    copy_stand_in();
    start("kivpinst");
    ASSERT_TRUE(tmux_.wait_for("KIVPINST 1.0")) << tmux_.screen();
    ASSERT_TRUE(tmux_.wait_for("Set the video attributes used by Kivdoc")) << tmux_.screen();
    press("S", "ENTER:accept new colors");
    press("Up", "17   Normal text");
    press("Left Up Up", "borders100");
    press_away("Enter", "ENTER:accept new colors");
    press("E", "Save changes to file?");
    press("Y", "EXIT=0");
    const auto before = bytes_of(work_.path() / "before"), after = bytes_of(work_.path() / "kivtop");
    ASSERT_EQ(before.size(), after.size());
    const std::size_t block = before.size() - 4096;
    std::vector<std::tuple<std::size_t, int, int>> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.emplace_back(i - block, before[i], after[i]);
    const std::vector<std::tuple<std::size_t, int, int>> expected = {{106, 15, 16}, {358, 97, 99}};
    EXPECT_EQ(changed, expected) << "normal text 15 -> 16 (one up), graphics captions 97 -> 99 (two up)";
}

TEST_F(PinstTmuxTest, EditsAnsweredNoLeaveTheFileAsItWas) {
    copy_stand_in();
    start("kivpinst");
    ASSERT_TRUE(tmux_.wait_for("Exit/save")) << tmux_.screen();
    press("M", "SPACE:change selection");
    press("Space", "Paste by intercepting request for char");
    press_away("Enter", "SPACE:change selection");
    press("P", "Enter speed (1-99):99");
    press("BSpace", "Enter speed (1-99):9\n");
    press("5", "Enter speed (1-99):95");
    press_away("F10", "F10:accept new speed");
    press("E", "Save changes to file?");
    press("N", "EXIT=0");
    EXPECT_TRUE(unchanged());
}

TEST_F(PinstTmuxTest, AFullDiskFailsTheSaveCleanly) {
    copy_stand_in();
    start("ulimit -f 4; kivpinst");
    ASSERT_TRUE(tmux_.wait_for("Exit/save")) << tmux_.screen();
    press("S", "ENTER:accept new colors");
    press("Up", "17   Normal text");
    press_away("Enter", "ENTER:accept new colors");
    press("E", "Save changes to file?");
    press("Y", "Write error on KIVTOP.EXE - reinstall");
    ASSERT_TRUE(tmux_.wait_for("EXIT=1")) << tmux_.screen();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(files_in_work(), 2u) << "no temporary file left";
}

TEST_F(PinstTmuxTest, AFileThatIsNotKivtopIsRefused) {
    std::ofstream(work_.path() / "kivtop", std::ios::binary) << std::string(20000, '\0');
    start("kivpinst");
    ASSERT_TRUE(tmux_.wait_for("Not a valid KIVTOP.EXE file")) << tmux_.screen();
    ASSERT_TRUE(tmux_.wait_for("EXIT=1")) << tmux_.screen();
    EXPECT_EQ(fs::file_size(work_.path() / "kivtop"), 20000u);
}

TEST_F(PinstTmuxTest, SigtermInAnEditGivesTheTerminalBackAndKeepsTheFile) {
    copy_stand_in();
    // kivpinst itself is the pane's process: the pane dies with it.
    ASSERT_TRUE(
        tmux_.start("cd " + quoted(work_.path().string()) + " && exec env TERM=xterm-256color " + bin + "/kivpinst"));
    ASSERT_TRUE(tmux_.wait_for("Exit/save")) << tmux_.screen();
    press("S", "ENTER:accept new colors");
    press("Up", "17   Normal text");
    press_away("Enter", "ENTER:accept new colors");
    press("E", "Save changes to file?");
    ASSERT_EQ(run_command("kill -TERM " + tmux_.format("#{pane_pid}")).status, 0);
    // The flag, not tmux's "Pane is dead" line: the pane's last output can
    // reach the screen after that line and take its place.
    ASSERT_TRUE(tmux_.wait_format("#{pane_dead}", "1")) << tmux_.screen();
    EXPECT_TRUE(tmux_.wait_gone("KIVPINST 1.0")) << "the installer's screen was left\n" << tmux_.screen();
    EXPECT_TRUE(tmux_.wait_format("#{alternate_on}", "0"));
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(files_in_work(), 2u) << "no temporary file left";
}

TEST_F(PinstTmuxTest, AHotKeyCapturedAndSavedIsTheOneTheResidentProgramTakes) {
    // The probe resident stands in for the help program.
    const std::string probe = tests_dir + "/session-bin/kivprobe", host = tests_dir + "/session-bin/kivpc_probe";
    if (!fs::exists(probe) || !fs::exists(host)) GTEST_SKIP() << "the probe is not built";
    fs::copy_file(probe, work_.path() / "kivtop");
    start("kivpinst");
    ASSERT_TRUE(tmux_.wait_for("Exit/save")) << tmux_.screen();
    set_main_hot_key_to_alt_k();

    TmuxTerminal session(80, 25);
    ASSERT_TRUE(session.start("cd " + quoted(work_.path().string()) + " && export TERM=xterm-256color PATH=" + bin +
                              ":$PATH SHELL=/bin/sh PS1='kiv$ '; " + host + " /bin/sh; exec sleep 600"));
    ASSERT_TRUE(session.wait_for("kiv$")) << session.screen();
    session.type("./kivtop");
    ASSERT_TRUE(session.wait_for("Probe installed.")) << session.screen();
    // The old hot key reaches the shell as keys; what is typed after it
    // runs, so no pop-up took them.
    session.keys("M-/");
    session.keys("C-u");
    session.type("echo old-key-passed");
    ASSERT_TRUE(session.wait_for("\nold-key-passed")) << session.screen();
    EXPECT_EQ(session.screen().find("Probe pop-up"), std::string::npos) << session.screen();
    session.keys("M-k");
    ASSERT_TRUE(session.wait_for("Probe pop-up")) << session.screen();
    session.keys("Escape");
    ASSERT_TRUE(session.wait_gone("Probe pop-up")) << session.screen();
    // kivpinst typed in the session finds the program resident.
    session.type("kivpinst");
    ASSERT_TRUE(session.wait_for("Please unload Kivtop before attempting installation")) << session.screen();
    ASSERT_TRUE(session.wait_for("(Activate Kivtop and press ALT-X)")) << session.screen();
}

TEST_F(PinstTmuxTest, TheHelpProgramItselfPopsUpOnTheSavedHotKey) {
    if (!fs::exists(bin + "/kivtop")) GTEST_SKIP() << "kivtop is not built";
    fs::copy_file(bin + "/kivtop", work_.path() / "kivtop");
    start("kivpinst");
    ASSERT_TRUE(tmux_.wait_for("Exit/save")) << tmux_.screen();
    set_main_hot_key_to_alt_k();

    // Started outside a session, kivtop starts one with itself loaded.
    TmuxTerminal session(80, 25);
    ASSERT_TRUE(session.start("cd " + quoted(work_.path().string()) + " && export TERM=xterm-256color PATH=" + bin +
                              ":$PATH SHELL=/bin/sh PS1='kiv$ '; ./kivtop; exec sleep 600"));
    ASSERT_TRUE(session.wait_for("kiv$")) << session.screen();
    session.keys("M-k");
    ASSERT_TRUE(session.wait_for("Kivtop 1.00")) << session.screen();
    session.keys("Escape");
    ASSERT_TRUE(session.wait_gone("Kivtop 1.00")) << session.screen();
}

} // namespace
} // namespace kiv::test
