// Between pop-ups a program in a session behaves as in the terminal itself:
// each test runs the same program in kivpc and in a plain tmux pane of the
// same size and compares what tmux holds for the two (cells with their
// colours and attributes, pane flags, history); and a pop-up or a picture
// leaves the screen and the modes exactly as they were.
#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test {
namespace {

// A pane's styled capture as cells: each character with the attributes in
// force at it, rows without their trailing blanks of the default look.
// capture-pane writes an attribute change where it meets it, so a row that
// ends in cleared cells and one that simply ends differ in where the codes
// stand, not in what the terminal shows; this form compares what it shows.
std::string cells(const std::string& styled) {
    std::string out, look, row;
    std::vector<std::pair<std::string, std::string>> pending; // blanks that may trail
    auto flush_pending = [&] {
        for (const auto& [l, ch] : pending) row += "{" + l + "}" + ch;
        pending.clear();
    };
    std::map<std::string, std::string> in_force; // what each kind of attribute is now
    auto apply = [&](const std::string& sgr) {
        std::size_t at = 0;
        while (at <= sgr.size()) {
            const std::size_t end = std::min(sgr.find(';', at), sgr.size());
            std::string p = sgr.substr(at, end - at);
            if (p == "38" || p == "48" || p == "58") {
                // An extended colour takes the parameters after it.
                const std::size_t n = sgr.compare(end + 1, 1, "5") == 0 ? 2 : 4;
                std::size_t e = end;
                for (std::size_t k = 0; k < n && e < sgr.size(); ++k) e = std::min(sgr.find(';', e + 1), sgr.size());
                in_force[p == "38" ? "fg" : p == "48" ? "bg" : "ul"] = sgr.substr(at, e - at);
                at = e + 1;
                continue;
            }
            at = end + 1;
            const int v = p.empty() ? 0 : std::atoi(p.c_str());
            if (v == 0) in_force.clear();
            else if (v == 22) in_force.erase("1"), in_force.erase("2");
            else if (v >= 23 && v <= 29) in_force.erase(std::to_string(v - 20));
            else if (v == 39) in_force.erase("fg");
            else if (v == 49) in_force.erase("bg");
            else if (v == 59) in_force.erase("ul");
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) in_force["fg"] = p;
            else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) in_force["bg"] = p;
            else in_force[p] = p;
        }
        look.clear();
        for (const auto& [kind, value] : in_force) look += value + ";";
    };
    for (std::size_t i = 0; i < styled.size();) {
        const char c = styled[i];
        if (c == '\x1b' && i + 1 < styled.size() && styled[i + 1] == '[') {
            const std::size_t end = styled.find('m', i);
            if (end == std::string::npos) break;
            apply(styled.substr(i + 2, end - i - 2));
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            pending.clear();
            out += row + "\n";
            row.clear();
            ++i;
            continue;
        }
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        const std::string ch = styled.substr(i, len);
        i += len;
        // A default-looking blank may only be the row's end.
        if (ch == " " && look.empty()) {
            pending.emplace_back(look, ch);
            continue;
        }
        flush_pending();
        row += "{" + look + "}" + ch;
    }
    return out + row;
}

class FidelityTest : public ::testing::Test {
protected:
    FidelityTest() : kiv_(100, 30), plain_(100, 30), dir_("kiv-fidelity") {}
    void SetUp() override {
        if (run_command("command -v tmux").status != 0) GTEST_SKIP() << "no tmux (scripts/packages/session.txt)";
    }

    // The same command in both panes, from a clear screen.
    void start(const std::string& command) {
        const std::string prefix = "export PATH=" + probe_bin + ":" + bin +
                                   ":$PATH TERM=xterm-256color PS1='kiv$ ' LANG=C.UTF-8 SHELL=/bin/sh; cd " +
                                   dir_.path().string() + "; clear; exec ";
        ASSERT_TRUE(kiv_.start(prefix + "kivpc_probe " + command));
        ASSERT_TRUE(plain_.start(prefix + command));
        ASSERT_TRUE(kiv_.wait_for("kiv$")) << kiv_.screen();
        ASSERT_TRUE(plain_.wait_for("kiv$")) << plain_.screen();
    }
    void type(const std::string& text, bool enter = true) {
        kiv_.type(text, enter);
        plain_.type(text, enter);
    }
    void keys(const std::string& names) {
        kiv_.keys(names);
        plain_.keys(names);
    }
    // Waits in both panes for `text` on a line after the last command line.
    void wait_both(const std::string& text) {
        ASSERT_TRUE(kiv_.wait_for(text)) << "in kivpc:\n" << kiv_.screen();
        ASSERT_TRUE(plain_.wait_for(text)) << "in the plain pane:\n" << plain_.screen();
    }
    // Both panes alike, cell for cell; a moment's lag of one is waited out.
    void expect_alike(const char* what) {
        const bool same = kiv_.wait_until(
            [&](const std::string&) { return cells(kiv_.styled_screen()) == cells(plain_.styled_screen()); },
            std::chrono::seconds(5));
        EXPECT_TRUE(same) << what << "\n--- kivpc:\n"
                          << kiv_.styled_screen() << "\n--- plain:\n"
                          << plain_.styled_screen();
    }
    void expect_same_format(const std::string& f, const char* what) {
        EXPECT_EQ(kiv_.format(f), plain_.format(f)) << what << ": " << f;
    }

    TmuxTerminal kiv_, plain_;
    TempDir dir_;
};

TEST_F(FidelityTest, KeysReachTheProgramAsTheTerminalSentThem) {
    start("/bin/sh");
    type("stty -echo; cat -v; stty echo; echo keys-done");
    // Home and End in their forms, modified arrows and pages, Alt with
    // punctuation and arrows (Alt+/ too, with nothing resident), F11, F12,
    // Ctrl+arrows and Ctrl+Del, and characters outside ASCII.
    keys("Home End S-Up S-Left S-PPage M-Left M-Right M-Up M-. M-, \"M-'\" M-/ F11 F12 C-Up C-Down C-DC S-F5 C-F12");
    type("|\u2713\u65e5\u672c\u20ac\u00e9|keys-typed", true);
    wait_both("|keys-typed");
    keys("C-d");
    wait_both("keys-done");
    expect_alike("the keys through cat -v");
}

TEST_F(FidelityTest, BashLineEditingWithHomeEndAndAltDot) {
    if (run_command("command -v bash").status != 0) GTEST_SKIP() << "no bash";
    start("bash --norc --noprofile");
    type("echo one two");
    wait_both("one two\nkiv$");
    type("cho x", false);
    keys("Home");
    type("e", false);
    keys("End");
    type(" y ", false);
    keys("M-.");
    keys("Enter");
    wait_both("x y two");
    expect_alike("Home, End and Alt+. in bash");
}

TEST_F(FidelityTest, ColoursStylesWideCharactersAndEmoji) {
    start("/bin/sh");
    type(
        "printf '\\033[38;5;208morange\\033[38;5;22m green\\033[0m \\033[38;2;10;200;30;48;2;90;0;90mrgb\\033[0m\\n"
        "\\033[1mbold\\033[0m \\033[2mdim\\033[0m \\033[3mitalic\\033[0m \\033[4munder\\033[0m \\033[9mstrike\\033[0m "
        "\\033[7mreverse\\033[0m \\033[5mblink\\033[0m\\n"
        "\\346\\227\\245\\346\\234\\254\\350\\252\\236 \\360\\237\\230\\200 e\\314\\201\\n'; echo done-$((2*3))");
    wait_both("done-6");
    expect_alike("colours, styles, CJK, emoji and a combining accent");
}

TEST_F(FidelityTest, TheTerminalsSizeAndItsScrollback) {
    start("/bin/sh");
    type("stty size");
    wait_both("30 100");
    expect_alike("stty size");
    type("seq 1 300");
    wait_both("300\nkiv$");
    expect_alike("the screen after seq");
    expect_same_format("#{history_size}", "the lines that scrolled off");
    EXPECT_EQ(cells(kiv_.styled_screen("-")), cells(plain_.styled_screen("-"))) << "the history itself";
}

TEST_F(FidelityTest, MouseAndBracketedPasteFollowTheProgram) {
    start("/bin/sh");
    const std::string flags = "#{mouse_any_flag} #{mouse_standard_flag} #{mouse_button_flag} #{mouse_sgr_flag}";
    type("printf '\\033[?1002h\\033[?1006h\\033[?2004h'; echo modes-on");
    wait_both("modes-on");
    EXPECT_EQ(kiv_.format(flags), "1 0 1 1") << "the program's mouse modes reach the terminal";
    expect_same_format(flags, "mouse modes on");
    {
        std::ofstream out(dir_.path() / "paste.txt");
        out << "first line\nsecond line\n";
    }
    type("cat -v");
    kiv_.load_buffer((dir_.path() / "paste.txt").string());
    plain_.load_buffer((dir_.path() / "paste.txt").string());
    kiv_.paste_buffer();
    plain_.paste_buffer();
    keys("Enter");
    wait_both("^[[201~");
    keys("C-c");
    type("printf '\\033[?1002l\\033[?1006l\\033[?2004l'; echo modes-off");
    wait_both("modes-off");
    expect_same_format(flags, "mouse modes off");
    expect_alike("a bracketed paste, one piece with its markers");
}

// The probe's pop-up (and its picture) over a screen with colours and
// modes set: afterwards tmux holds the very same cells, cursor and modes.
TEST_F(FidelityTest, APopUpAndAPictureLeaveTheScreenAndModesAsBefore) {
    start("/bin/sh");
    kiv_.type("kivprobe >/dev/null; clear");
    ASSERT_TRUE(kiv_.wait_until([](const std::string& s) { return s.rfind("kiv$", 0) == 0; })) << kiv_.screen();
    kiv_.type(
        "printf '\\033[1;31mred \\033[38;5;208morange\\033[0m \\346\\227\\245\\346\\234\\254 "
        "\\033[48;2;0;90;200mblue\\033[0m\\n\\033[7m%090d\\033[0m\\n\\033[?1000h\\033[?2004h\\033[?1h'; "
        "echo drawn-$((1+1)); printf '\\033[4h\\033[3mpen'");
    ASSERT_TRUE(kiv_.wait_for("drawn-2")) << kiv_.screen();
    const std::string flags =
        "#{cursor_x} #{cursor_y} #{cursor_flag} #{insert_flag} #{keypad_cursor_flag} #{mouse_standard_flag} "
        "#{wrap_flag} "
        "#{origin_flag} #{alternate_on}";
    const std::string before = cells(kiv_.styled_screen());
    const std::string modes = kiv_.format(flags);
    ASSERT_TRUE(kiv_.wait_until([&](const std::string&) { return cells(kiv_.styled_screen()) == before; }));

    kiv_.keys("M-/");
    ASSERT_TRUE(kiv_.wait_for("Probe pop-up")) << kiv_.screen();
    kiv_.keys("Escape");
    EXPECT_TRUE(kiv_.wait_until([&](const std::string&) { return cells(kiv_.styled_screen()) == before; }))
        << "after the pop-up:\n"
        << cells(kiv_.styled_screen()) << "\n--- before:\n"
        << before;
    EXPECT_EQ(kiv_.format(flags), modes) << flags;

    kiv_.keys("M-/");
    ASSERT_TRUE(kiv_.wait_for("Probe pop-up")) << kiv_.screen();
    kiv_.keys("g");
    ASSERT_TRUE(kiv_.wait_for("\u2580")) << "the picture in half blocks\n" << kiv_.screen();
    kiv_.keys("Escape");
    EXPECT_TRUE(kiv_.wait_until([&](const std::string&) { return cells(kiv_.styled_screen()) == before; }))
        << "after the picture:\n"
        << cells(kiv_.styled_screen()) << "\n--- before:\n"
        << before;
    EXPECT_EQ(kiv_.format(flags), modes) << flags;
}

TEST_F(FidelityTest, DimTextAndThePenKeepTheirLookAfterAPopUp) {
    // The faint attribute alone and with others, among the styles that
    // libvterm's own cells lost or kept; the pen left faint and italic.
    start("/bin/sh");
    kiv_.type("kivprobe >/dev/null; clear");
    ASSERT_TRUE(kiv_.wait_until([](const std::string& s) { return s.rfind("kiv$", 0) == 0; })) << kiv_.screen();
    plain_.type("clear");
    ASSERT_TRUE(plain_.wait_until([](const std::string& s) { return s.rfind("kiv$", 0) == 0; })) << plain_.screen();
    type(
        "printf '\\033[2mdim\\033[0m \\033[1;2mbold-dim\\033[22m \\033[2;3;9;38;5;208mfaint-styles\\033[0m "
        "\\033[4:3;2;48;2;0;90;200mcurly\\033[0m\\n\\033[2;3m'; echo drawn-$((2+2))");
    wait_both("drawn-4");
    expect_alike("before the pop-up");
    kiv_.keys("M-/");
    ASSERT_TRUE(kiv_.wait_for("Probe pop-up")) << kiv_.screen();
    kiv_.keys("Escape");
    ASSERT_TRUE(kiv_.wait_until([](const std::string& s) { return s.find("Probe pop-up") == std::string::npos; }))
        << kiv_.screen();
    expect_alike("dim text repainted after the pop-up");
    type("echo after-$((3+3))");
    wait_both("after-6");
    expect_alike("text written with the pen the pop-up put back");
}

} // namespace
} // namespace kiv::test
