// The run-time module and the capture program the way a person uses them:
// kivpc in tmux, kivrun and kivcapt typed at its shell, kivcall asking for
// help, a picture taken with Ctrl+Tab. Skips itself while the session host
// or the commands it loads are not built, or tmux is missing.
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

const fs::path bin_dir{KIV_BIN_DIR};

// Ctrl+Tab as a terminal with CSI u key reporting sends it: the session
// decodes it to the Ctrl and Tab make codes whatever the outer terminal is.
constexpr std::string_view ctrl_tab_csi_u = "\x1b[9;5u";

class SessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"kivpc", "kivcall", "kivcomp", "kivmode", "kivrun", "kivcapt"}) {
            if (!fs::exists(bin_dir / tool)) GTEST_SKIP() << tool << " is not built (the session registers it)";
        }
        if (run_command("command -v tmux").status != 0) GTEST_SKIP() << "no tmux";
        ASSERT_FALSE(dir_.path().empty());
        std::string src = "*printf\n";
        for (int i = 0; i < 5; ++i) src += "printf line " + std::to_string(i) + "\n";
        src += "&picture\n?16 SHOW.PCX\nafter\n";
        std::ofstream(dir_.path() / "help.src") << src;
        ASSERT_EQ(run_command("cd " + quoted(dir_.path().string()) + " && " + quoted((bin_dir / "kivcomp").string()) +
                              " help </dev/null >/dev/null 2>&1")
                      .status,
                  0);
        // A prompt of its own: root's would end in '#'.
        const std::string env = "PS1='$ ' PATH=" + quoted(bin_dir.string()) + ":$PATH";
        ASSERT_TRUE(tmux_.start("cd " + quoted(dir_.path().string()) + " && exec env " + env +
                                " kivpc bash --norc --noprofile"));
        ASSERT_TRUE(wait_for([&] { return pane().find('$') != std::string::npos; })) << pane();
    }

    void keys(const std::string& args) { tmux_.keys(args); }
    void line(const std::string& text) { tmux_.type(text); }
    std::string pane() { return tmux_.capture(false); }
    std::string coloured_pane() { return tmux_.capture(true); }
    // Row `n` of a captured pane (empty when the capture has fewer rows).
    static std::string row(const std::string& pane_text, int n) {
        std::size_t at = 0;
        for (int i = 0; i < n && at != std::string::npos; ++i) {
            at = pane_text.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos || at >= pane_text.size()) return {};
        return pane_text.substr(at, pane_text.find('\n', at) - at);
    }
    bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool shows(const std::string& text) {
        return wait_for([&] { return pane().find(text) != std::string::npos; });
    }

    TmuxTerminal tmux_{80, 25};
    TempDir dir_{"kiv-runtime-e2e"};
};

TEST_F(SessionEndToEnd, KivcallShowsAnEntryInTheRunTimeViewer) {
    line("kivrun");
    ASSERT_TRUE(shows("Kivtop 1.0 Run Time Module")) << pane();
    line("clear; kivcall 2 help.KIV; kivcall 1 printf; echo rc=$?");
    ASSERT_TRUE(shows("printf line 0")) << pane();
    EXPECT_TRUE(shows("ESC:exit help")) << pane();
    keys("Escape");
    EXPECT_TRUE(shows("rc=0")) << pane();
    EXPECT_EQ(pane().find("printf line 0"), std::string::npos);
}

TEST_F(SessionEndToEnd, CtrlTabCapturesThePictureTheViewerShows) {
    // The picture to show: a mode 16 screen of stripes. Version 3 has no
    // colour map, so the stripes come in the mode's own colours (a map of
    // zeros would make picture and dialogue black on black).
    std::vector<std::uint8_t> pcx(128, 0);
    pcx[0] = 0x0A, pcx[1] = 3, pcx[2] = 1, pcx[3] = 1;
    pcx[8] = 0x7F, pcx[9] = 0x02, pcx[10] = 0x5D, pcx[11] = 0x01;
    pcx[65] = 4, pcx[66] = 80;
    for (int y = 0; y < 350; ++y) {
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 5; ++i) pcx.insert(pcx.end(), {0xFF, static_cast<std::uint8_t>(y * (p + 1))});
            pcx.insert(pcx.end(), {0xC5, static_cast<std::uint8_t>(y)});
        }
    }
    write_bytes(dir_.path() / "SHOW.PCX", pcx);

    line("kivcapt");
    ASSERT_TRUE(shows("Activate with Ctl-TAB")) << pane();
    line("kivrun");
    line("clear; kivcall 2 help.KIV; kivcall 1 picture; echo rc=$?");
    // The viewer draws the picture from the top down, after kivrun's start-up
    // delay: once the pane's last row shows pixels (half blocks of two
    // colours), the whole picture is up. Ctrl+Tab before that would find the
    // text screen, where the capture only beeps.
    ASSERT_TRUE(wait_for([&] { return row(pane(), 24).find("\u2580") != std::string::npos; })) << pane();
    // The dialogue blanks the picture's top pixel rows and prints its prompt
    // there (pixels, so seen only in the colours of the pane's first row).
    const std::string top = row(coloured_pane(), 0);
    keys("-l " + quoted(std::string(ctrl_tab_csi_u)));
    ASSERT_TRUE(wait_for([&] { return row(coloured_pane(), 0) != top; })) << "no dialogue over the picture";
    line("SHOT.PCX");
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir_.path() / "SHOT.PCX"); }));
    keys("Escape");
    EXPECT_TRUE(shows("rc=0")) << pane();
    const CommandResult mode =
        run_command(quoted((bin_dir / "kivmode").string()) + " " + quoted((dir_.path() / "SHOT.PCX").string()));
    EXPECT_NE(mode.out.find("Best bet mode: 16"), std::string::npos) << mode.out;
    EXPECT_NE(mode.out.find("(639,349)"), std::string::npos) << mode.out;
}

} // namespace
} // namespace kiv::test
