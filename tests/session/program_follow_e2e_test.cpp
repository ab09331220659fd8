// Help that follows the program in front, as a person meets it in tmux:
// man.KIV (made by kivman from the kivman tests' pages) for every program
// and a small vim.KIV for vim, mapped in the programs file; Alt+/ M over
// the shell lists the manual pages, over vim vim's keywords, and back over
// the shell Alt+\ returns to the entry last viewed there.
#include "session_fixture.hpp"

namespace kiv::test {
namespace {

constexpr const char* main_menu_title = "Kivtop 1.00";
constexpr const char* keyword_menu = "ENTER:pick ESC:quit F1,F2:keyword F3:text";
constexpr const char* viewer_footer = " Arrow keys:scroll";

class FollowSessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped()) return;
        for (const char* needed : {"kivtop", "kivman", "kivcomp"})
            if (!std::filesystem::exists(bin + "/" + needed)) GTEST_SKIP() << needed << " is not built";
        if (run_command("command -v vim && command -v mandoc").status != 0) GTEST_SKIP() << "no vim or mandoc";
        const std::string d = quoted(dir_.path().string());
        const auto man =
            run_command("cd " + d + " && MANPATH=" + quoted(std::string(KIV_SOURCE_DIR) + "/tests/tools/man") +
                        " XDG_CACHE_HOME=" + quoted((dir_.path() / "cache").string()) + " KIV_CONSOLE=/dev/null " +
                        bin + "/kivman -q -o man");
        ASSERT_EQ(man.status, 0) << man.out << man.err;
        std::ofstream(dir_.path() / "vim.src", std::ios::binary)
            << "*:wq\r\nWrite the file and quit.\r\n*dd\r\nDelete the line.\r\n*yy\r\nYank the line.\r\n";
        const auto vim = run_command("cd " + d + " && KIV_CONSOLE=/dev/null " + bin + "/kivcomp vim");
        ASSERT_EQ(vim.status, 0) << vim.out << vim.err;
        // Relative names: from the programs file's own directory.
        std::filesystem::create_directories(dir_.path() / "config/kiv");
        std::ofstream(dir_.path() / "config/kiv/programs")
            << "# help by program\nvim = ../../vim.KIV\n* = ../../man.KIV\n";
        start("XDG_CONFIG_HOME=" + quoted((dir_.path() / "config").string()) + " kivpc /bin/sh");
        run("kivtop; echo; echo load=$?", "load=0");
    }
    // The keyword menu of whatever file the pop-up uses, over what is in front.
    void keyword_menu_shows(const std::string& shown) {
        keys_for("M-/", main_menu_title);
        keys_for("m", keyword_menu);
        ASSERT_TRUE(tmux_.wait_for(shown)) << tmux_.screen();
    }
};

TEST_F(FollowSessionTest, TheHelpFileFollowsTheProgramInFrontAndKeepsItsPlace) {
    clear_screen();
    const std::string shell = tmux_.screen();
    keyword_menu_shows("alpha-dump");
    EXPECT_EQ(tmux_.screen().find(":wq"), std::string::npos) << tmux_.screen();
    // beta's entry, found at the keyword prompt: the last entry viewed over the shell.
    keys_for("F1", "Enter keyword to search for");
    tmux_.type("beta", false);
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.wait_gone("Enter keyword to search for")) << tmux_.screen();
    keys_for("Enter", viewer_footer);
    ASSERT_NE(tmux_.screen().find(" beta "), std::string::npos) << tmux_.screen();
    leave_until(shell);

    tmux_.type("vim -u NONE -i NONE -N notes.txt");
    ASSERT_TRUE(tmux_.wait_for("\"notes.txt\" [New]")) << tmux_.screen();
    const std::string editor = tmux_.screen();
    keyword_menu_shows(":wq");
    EXPECT_NE(tmux_.screen().find("yy"), std::string::npos) << tmux_.screen();
    EXPECT_EQ(tmux_.screen().find("alpha"), std::string::npos) << "vim's file, not the manual pages\n"
                                                               << tmux_.screen();
    leave_until(editor);
    tmux_.type(":q!");
    ASSERT_TRUE(tmux_.wait_for("kiv$")) << tmux_.screen();

    // Back over the shell: Alt+\ returns straight to beta, in man.KIV.
    clear_screen();
    keys_for("M-\\", viewer_footer);
    EXPECT_NE(tmux_.screen().find(" beta "), std::string::npos) << tmux_.screen();
    leave_until(tmux_.screen().find(viewer_footer) == std::string::npos ? tmux_.screen() : shell);
}

} // namespace
} // namespace kiv::test
