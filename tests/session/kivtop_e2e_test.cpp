// The help program in a session, used as a person uses it: kivtop loaded
// from the shell on a help file made by kivcomp, the hot key over the
// shell's screen and ESC putting it back exactly, a keyword typed at the
// keyword prompt, screen pick of a word the shell printed, F1 pasting into
// the shell, kivuse switching files, kivcall showing an entry and reporting
// a missing one, Alt-X unloading, and a resize with help resident.
#include "session_fixture.hpp"

#include "pc/names.hpp"

#include <sys/stat.h>

namespace kiv::test {
namespace {

constexpr const char* main_menu = "Kivtop 1.00";
constexpr const char* keyword_menu = "ENTER:pick ESC:quit F1,F2:keyword F3:text";
constexpr const char* viewer = " Arrow keys:scroll";

class KivtopSessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(bin + "/kivtop")) GTEST_SKIP() << "kivtop is not built";
        // printf's entry: the paste block starts on the window's middle row,
        // so each of its rows below the first has the command to paste.
        std::string demo = "*printf\r\nThe printf entry: formats and prints its arguments.\r\n";
        for (int i = 0; i < 40; ++i) demo += "echo from-help\r\n";
        write("demo.src", demo + "*puts\r\nWrites a string and a new line.\r\n*scanf\r\nReads formatted input.\r\n");
        write("other.src", "*zebra\r\nStriped.\r\n*zulu\r\nThe last letter.\r\n");
        for (const char* name : {"demo", "other"}) {
            const auto r = run_command("cd " + quoted(dir_.path().string()) + " && KIV_CONSOLE=/dev/null " + bin +
                                       "/kivcomp " + name);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        start("kivpc /bin/sh");
        run("kivtop; echo; echo load=$?", "load=0");
        ASSERT_NE(tmux_.screen().find("Kivtop"), std::string::npos) << tmux_.screen();
        run("kivuse demo; echo use=$?", "use=0");
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.path() / name, std::ios::binary) << text;
    }
    void open_printf_at_the_keyword_prompt() {
        keys_for("M-/", main_menu);
        keys_for("m", keyword_menu);
        keys_for("F1", "Enter keyword to search for");
        tmux_.type("printf", false);
        tmux_.keys("Enter");
        ASSERT_TRUE(tmux_.wait_gone("Enter keyword to search for")) << tmux_.screen();
        keys_for("Enter", viewer);
        ASSERT_NE(tmux_.screen().find(" printf "), std::string::npos) << tmux_.screen();
    }
};

TEST_F(KivtopSessionTest, LoadsOnceAndPopsUpOverTheShell) {
    run("kivtop; echo; echo again=$?", "again=");
    EXPECT_NE(tmux_.screen().find("Kivtop already loaded"), std::string::npos) << tmux_.screen();
    clear_screen();
    run("printf 'some \\033[1;33mcoloured\\033[0m output\\n'; echo shown", "shown");
    const std::string before = tmux_.screen();
    keys_for("M-/", main_menu);
    leave_until(before);
    run("echo the-shell-$((2+2))", "the-shell-4");
}

TEST_F(KivtopSessionTest, AKeywordTypedAtThePromptShowsItsEntry) {
    clear_screen();
    const std::string before = tmux_.screen();
    open_printf_at_the_keyword_prompt();
    EXPECT_NE(tmux_.screen().find("formats and prints its arguments"), std::string::npos) << tmux_.screen();
    leave_until(before);
}

TEST_F(KivtopSessionTest, ScreenPickOfAWordTheShellPrinted) {
    clear_screen();
    run("echo scanf", "scanf");
    const std::string before = tmux_.screen();
    keys_for("M-/", main_menu);
    tmux_.keys("s");
    ASSERT_TRUE(tmux_.wait_gone(main_menu)) << tmux_.screen();
    // The cell starts on the cursor, after the prompt: up a row and onto the word.
    tmux_.keys("Up");
    tmux_.keys("Left");
    keys_for("Tab", viewer);
    EXPECT_NE(tmux_.screen().find(" scanf "), std::string::npos) << tmux_.screen();
    EXPECT_NE(tmux_.screen().find("Reads formatted input."), std::string::npos) << tmux_.screen();
    leave_until(before);
}

TEST_F(KivtopSessionTest, F1PastesMarkedTextIntoTheShell) {
    clear_screen();
    open_printf_at_the_keyword_prompt();
    tmux_.keys("F1");
    ASSERT_TRUE(tmux_.wait_for("ENTER:start block")) << tmux_.screen();
    tmux_.keys("Enter");
    for (int i = 0; i < 13; ++i) tmux_.keys("Right");
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.wait_for("kiv$ echo from-help")) << "typed into the shell as keys\n" << tmux_.screen();
    tmux_.keys("Enter");
    EXPECT_TRUE(tmux_.wait_for("\nfrom-help\n")) << "the shell ran it\n" << tmux_.screen();
}

TEST_F(KivtopSessionTest, KivuseSwitchesFiles) {
    run("kivuse other; echo use=$?", "use=0");
    clear_screen();
    const std::string before = tmux_.screen();
    keys_for("M-/", main_menu);
    keys_for("m", "zebra");
    EXPECT_EQ(tmux_.screen().find("printf"), std::string::npos) << tmux_.screen();
    leave_until(before);
}

TEST_F(KivtopSessionTest, KivcallShowsAnEntryAndReportsAMissingOne) {
    tmux_.type("kivcall 1 prin; echo rc=$?");
    ASSERT_TRUE(tmux_.wait_for(viewer)) << tmux_.screen();
    EXPECT_NE(tmux_.screen().find(" printf "), std::string::npos) << "the first keyword that begins with prin\n"
                                                                  << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_for("\nrc=0")) << tmux_.screen();
    run("kivcall 1 nothing-like-this; echo rc=$?", "rc=2");
}

TEST_F(KivtopSessionTest, AltXUnloads) {
    clear_screen();
    keys_for("M-/", main_menu);
    keys_for("M-x", "KIV removed. Press any key.");
    tmux_.keys("Space");
    ASSERT_TRUE(tmux_.wait_gone("KIV removed.")) << tmux_.screen();
    run("kivuse demo; echo use=$?", "use=1");
    EXPECT_NE(tmux_.screen().find("KIV not loaded or wrong version"), std::string::npos) << tmux_.screen();
    run("kivtop; echo; echo load=$?", "load=0");
}

TEST_F(KivtopSessionTest, AHelpFileThatIsAFifoGetsAMessageAndTheSessionAnswers) {
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe.KIV").c_str(), 0600), 0);
    run("kivuse pipe; echo use=$?", "use=0");
    clear_screen();
    const std::string before = tmux_.screen();
    keys_for("M-/", main_menu);
    // kivuse keeps the name with the shell's directory.
    keys_for("m", "Cannot open [" + host_to_dos(std::filesystem::weakly_canonical(dir_.path())) +
                      "\\pipe.KIV] Press any key.");
    tmux_.keys("Space");
    ASSERT_TRUE(tmux_.wait_gone("Cannot open [")) << tmux_.screen();
    leave_until(before);
    run("kivcall 3 >/dev/null; echo read=$?", "read=0");
}

TEST_F(KivtopSessionTest, AResizeKeepsHelpUsable) {
    tmux_.resize(100, 60);
    run("while [ \"$(stty size)\" != '60 100' ]; do sleep 0.02; done; clear; echo sixty-rows", "sixty-rows");
    const std::string before = tmux_.screen();
    keys_for("M-/", main_menu);
    leave_until(before);
    tmux_.resize(100, 30);
    run("while [ \"$(stty size)\" != '30 100' ]; do sleep 0.02; done; clear; echo back-to-30", "back-to-30");
    open_printf_at_the_keyword_prompt();
}

} // namespace
} // namespace kiv::test
