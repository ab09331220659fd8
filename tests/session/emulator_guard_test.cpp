// The guard in front of libvterm: what it writes again and what it leaves,
// the output that crashed the system's libvterm fed through the whole
// emulator, and the drawing modes it follows.
#include "session/emulator_guard.hpp"
#include "session/terminal_emulator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kiv::session {
namespace {

// The guard is tested alone, by comparing the bytes filter() writes and by reading modes() and
// dim_changes() afterwards, and also inside a TerminalEmulator, by looking at the screen that
// results. A guard carries state from one call to the next: an unfinished sequence, the drawing
// modes, and whether a character was just printed. Tests therefore build a new guard for each
// independent input, and keep the same one where the second call must continue the first.
std::string guarded(EmulatorGuard& g, const std::string& in) {
    std::string out;
    g.filter(in, out);
    return out;
}

// Builds a parameter list of n ones: ones(3) is "1;1;1". A colon as separator makes them
// sub-parameters of one parameter.
std::string ones(int n, char sep = ';') {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? std::string(1, sep) : "") + "1";
    return s;
}

TEST(EmulatorGuardTest, SequencesThatVersionMishandlesAreWrittenAgain) {
    struct Case {
        std::string in, out;
        const char* what;
    };
    // Fifteen parameters are the most that one written sequence holds. A long SGR is split instead
    // of cut: of 16 ones and a colour, 15 go first, and the last one leads the second sequence
    // with the colour. With 14 ones, 38;5;208 would straddle the limit, so the split comes before
    // it and leaves the first sequence at 14.
    const Case cases[] = {
        {"plain text\r\n\x1b[1;31mred\x1b[0m", "plain text\r\n\x1b[1;31mred\x1b[0m",
         "ordinary output passes unchanged"},
        {"\x1b[" + ones(15) + "H", "\x1b[" + ones(15) + "H", "fifteen parameters pass"},
        {"\x1b[" + ones(20) + "H", "\x1b[" + ones(15) + "H", "more are cut to fifteen"},
        {"\x1b[?" + ones(40) + "h", "\x1b[?" + ones(15) + "h", "with a leader too"},
        {"\x1b[" + ones(16) + ";38;2;1;2;3m", "\x1b[" + ones(15) + "m\x1b[1;38;2;1;2;3m",
         "a long SGR splits, its colour whole"},
        {"\x1b[" + ones(14) + ";38;5;208m", "\x1b[" + ones(14) + "m\x1b[38;5;208m", "an indexed colour stays whole"},
        {"\x1b[99999999999999999999A", "\x1b[65535A", "a number that overflows is clamped"},
        {"\x1b[;;5H", "\x1b[;;5H", "left-out parameters stay left out"},
        {"\x1b[4:3m", "\x1b[4:3m", "sub-parameters keep their colons"},
        {"\x1b[??1h", "", "two leader bytes: dropped"},
        {"\x1b[1 !\"p", "", "three intermediates: dropped"},
        {"\x1b[1;2 q", "\x1b[1;2 q", "one intermediate passes"},
        {"\x1b[1\nA", "\n\x1b[1A", "a control inside a sequence acts first"},
        {"\x1b[12\x18xyz", "xyz", "CAN abandons the sequence"},
        {"\x1b]0;title\x07", "\x1b]0;title\x07", "a string passes"},
        {"\x1b]0;t\x1b\\x", "\x1b]0;t\x1b\\x", "a string ended by ST"},
        {"a\x1bP$qm\x1b\\b", "ab", "a device control string (a query) is kept from it"},
        {"a\x1b\xffP$q\xff\x1b\\b", "ab", "bytes the emulator passes over inside an escape hide no such string"},
        {"a\x1b\x7fP$qm\x1b\\b", "ab", "nor does DEL"},
        {"a\x1b+P$qm\x1b\\b", "ab", "nor do intermediates"},
        {"\x1b(]0;t\x07", "\x1b]0;t\x07", "a string after intermediates loses them"},
        {"\x1b[5bx\x1b[3b", "x\x1b[3b", "REP with nothing printed before it: dropped"},
        {"x\x1b"
         "c\x1b[2b",
         "x\x1b"
         "c",
         "nor after a reset"},
        {"e\xcc\x81\x1b[2b", "e\xcc\x81", "nor after a combining mark"},
        {"\x1b[" + std::string(17, ':') + ";m", "", "more parameters than the limit with sub-parameters: dropped"},
        {"\x1b"
         "(0q\x1b"
         "(B",
         "\x1b"
         "(0q\x1b"
         "(B",
         "a character set designation passes"},
        {"\x1b"
         "()!0",
         "", "an escape with three intermediates: dropped"},
        {"\x1b[" + std::string(500, '1') + "m", "\x1b[65535m", "a sequence of many digits is one number"},
        {"\x1b[" + std::string(600, ' ') + "m", "", "longer than any sequence: dropped"},
    };
    for (const auto& c : cases) {
        // A shared guard would remember the last case's printed character, and the REP cases
        // depend on there being none.
        EmulatorGuard g;
        EXPECT_EQ(guarded(g, c.in), c.out) << c.what;
    }
}

TEST(EmulatorGuardTest, ASequenceSplitByAReadIsHeldForItsEnd) {
    // The input mixes plain text, a sequence that gets cut and a string, so the split falls inside
    // each of them at some point.
    const std::string in = "ab\x1b[" + ones(20) + "Hcd\x1b]2;x\x07";
    EmulatorGuard whole;
    const std::string expected = guarded(whole, in);
    // Both ends are included, so one of the two reads is empty at split 0 and at the full length.
    for (std::size_t split = 0; split <= in.size(); ++split) {
        EmulatorGuard g;
        std::string both = guarded(g, in.substr(0, split));
        // The same guard must take the second part, since it holds the beginning of a sequence
        // that the first part left open.
        both += guarded(g, in.substr(split));
        EXPECT_EQ(both, expected) << split;
    }
}

TEST(EmulatorGuardTest, TheOutputThatCrashedTheEmulatorLeavesItWorking) {
    // The real libvterm behind the guard: after each hostile sequence the
    // emulator still shows what follows it.
    const std::string hostile[] = {
        "\x1b[" + ones(16) + "H",
        "\x1b[" + ones(20) + "H",
        "\x1b[" + ones(300) + "m",
        "\x1b[" + ones(64, ':') + "m",
        "\x1b[?" + ones(100) + "h",
        "\x1b[" + std::string(40, '9') + "L",
        "\x1b[>" + ones(30) + "c",
        "\x11 \x1b\xffP$q\xff\x1b\\",
        "\x1b[b",
        "o\x1b\ne\xcc\x81\x1b[b",
        "x\x1b[" + std::string(17, ':') + ";m",
    };
    for (const auto& h : hostile) {
        TerminalEmulator emulator(25, 80, [](std::string_view) {});
        // The attribute reset, the cursor home and the clear remove whatever the hostile bytes
        // drew, so the text lands in the first cells of row 0.
        emulator.feed(h + "\x1b[0m\x1b[H\x1b[2Jstill-here");
        TextScreen screen;
        ASSERT_TRUE(emulator.take_screen(screen));
        std::string row;
        // The low byte of a cell is its character; ten cells are the length of "still-here".
        for (int c = 0; c < 10; ++c) row.push_back(static_cast<char>(screen.cells[static_cast<std::size_t>(c)] & 0xFF));
        EXPECT_EQ(row, "still-here") << h.substr(0, 40);
    }
}

TEST(EmulatorGuardTest, TheDrawingModesFollowTheProgram) {
    EmulatorGuard g;
    EXPECT_EQ(g.modes(), DrawingModes{});
    (void)guarded(g,
                  "\x1b[?6h\x1b[4h\x1b[?7l\x1b"
                  "(0\x1b)B\x0e\x1b[3;20r");
    // Starts from the defaults and changes just what the output above changed; the designation
    // with B assigns nothing here. The comparison covers the whole structure, so a mode changed by
    // mistake shows up too.
    DrawingModes set;
    set.origin = true;
    set.insert = true;
    set.autowrap = false;
    set.g0 = '0';
    set.shifted = true;
    set.top = 3;
    set.bottom = 20;
    EXPECT_EQ(g.modes(), set);
    (void)guarded(g, "\x1b[?6;7h\x1b[4l\x0f\x1b[r");
    // The origin mode and the line drawing set in g0 are not assigned again, because this output
    // leaves them on. The sequence ?6;7h sets two modes at once, and a margin sequence without
    // numbers is kept as 0 and 0.
    set.autowrap = true;
    set.insert = false;
    set.shifted = false;
    set.top = set.bottom = 0;
    EXPECT_EQ(g.modes(), set);
    (void)guarded(g,
                  "\x1b"
                  "c");
    // The origin mode and g0 were still set before this, so the reset has something to undo.
    EXPECT_EQ(g.modes(), DrawingModes{}) << "a reset puts everything back";
}

} // namespace
} // namespace kiv::session

namespace kiv::session {
namespace {

TEST(EmulatorGuardTest, AfterAResizeTheWholeScreenScrollsAgain) {
    // A scroll region that the smaller terminal leaves past its bottom
    // (scrolled with a negative size by that libvterm's state) is reset, as
    // the terminal itself resets it, and the cursor stays where it was.
    TerminalEmulator emulator(40, 100, [](std::string_view) {});
    // The cursor is placed after the margins because setting margins sends it home. Row 3, column
    // 7 also lies inside the smaller size, so the resize has no need to move it.
    emulator.feed("\x1b[10;30r\x1b[3;7H");
    emulator.resize(5, 50);
    TextScreen screen;
    // The screen is asked for at the new size, so a row is 50 cells apart from the next in the
    // index below.
    ASSERT_TRUE(emulator.take_screen(screen, 5, 50));
    EXPECT_EQ(screen.cursor_row, 2);
    EXPECT_EQ(screen.cursor_column, 6);
    // With the region reset, scrolling up by one moves "last" from the fifth row to the fourth,
    // which is index 3.
    emulator.feed("\x1b[1;1Hfirst\x1b[5;1Hlast\x1b[S");
    ASSERT_TRUE(emulator.take_screen(screen, 5, 50));
    std::string row;
    for (int c = 0; c < 4; ++c)
        row.push_back(static_cast<char>(screen.cells[static_cast<std::size_t>(3 * 50 + c)] & 0xFF));
    EXPECT_EQ(row, "last") << "the whole screen scrolled up";
    EXPECT_EQ(screen.cells[0] & 0xFF, ' ') << "the top row scrolled off";
}

TEST(EmulatorGuardTest, TheFaintAttributeIsFollowedToTheByte) {
    struct Case {
        std::string in;
        std::vector<std::pair<std::size_t, bool>> changes; // output byte, dim from there on
        const char* what;
    };
    // Offsets count bytes of the guard's output. In the first case "a" and the four bytes of the
    // sequence make 5, then "b" and five more make 11. In the long SGR, fifteen ones take 32
    // bytes, and the second sequence, with the last one and the 2, takes 6, hence 38.
    const Case cases[] = {
        {"a\x1b[2mb\x1b[22mc", {{5, true}, {11, false}}, "2 sets it, 22 clears it"},
        {"\x1b[1;2;31mx\x1b[0m", {{9, true}, {14, false}}, "among other attributes, and a reset"},
        {"\x1b[2mx\x1b[m", {{4, true}, {8, false}}, "an SGR with no number resets"},
        {"\x1b[38;5;2mx\x1b[48;2;2;2;2mx\x1b[58:2::2:2:2m", {}, "the numbers of a colour are not attributes"},
        {"\x1b[2m\x1b[1mx\x1b[4;3m", {{4, true}}, "other attributes leave it"},
        {"\x1b[2m\x1b"
         "7\x1b[22m\x1b"
         "8",
         {{4, true}, {11, false}, {13, true}},
         "DECSC keeps it with the cursor"},
        {"\x1b[2m\x1b[?1049h\x1b[22m\x1b[?1049l", {{4, true}, {17, false}, {25, true}}, "so does mode 1049"},
        {"\x1b[2m\x1b"
         "c",
         {{4, true}, {6, false}},
         "a hard reset clears it"},
        {"\x1b[" + ones(16) + ";2m", {{38, true}}, "at the end of a long SGR split in two"},
        {"\x1b[?2m\x1b[2 m", {}, "not an SGR"},
    };
    for (const Case& c : cases) {
        EmulatorGuard g;
        (void)guarded(g, c.in);
        std::vector<std::pair<std::size_t, bool>> changes;
        // A change is listed only when the state flips: in the fifth case the later bold,
        // underline and italic add no entry.
        for (const DimChange& d : g.dim_changes()) changes.emplace_back(d.at, d.dim);
        EXPECT_EQ(changes, c.changes) << c.what;
    }
}

TEST(EmulatorGuardTest, TheFaintAttributeIsRepaintedWithTheCellsAndThePen) {
    TerminalEmulator emulator(3, 20, [](std::string_view) {});
    // SGR 22 clears bold and faint together, so "none" is plain. The final SGR 2 has no text after
    // it and so lives in the pen alone, not in a cell.
    emulator.feed("a\x1b[2mdim\x1b[1mboth\x1b[22mnone\x1b[2m");
    const std::string repaint = emulator.repaint();
    // Each run starts again from 0, so it does not depend on the attributes of the run before.
    EXPECT_NE(repaint.find("a\x1b[0;2mdim\x1b[0;1;2mboth\x1b[0mnone"), std::string::npos) << repaint;
    // The pen left dim, before the cursor goes back.
    EXPECT_NE(repaint.find("\x1b[0;2m\x1b[?7h\x1b[1;13H"), std::string::npos) << repaint;
}

} // namespace
} // namespace kiv::session
