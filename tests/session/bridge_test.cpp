// The bridge's half of the session: libvterm fed with what a program
// prints, copied into the PC's text video memory (characters in code page
// 437, colours and looks as PC attributes, the BIOS cursor), and PC key
// words encoded back into what the program reads.
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "session/screen_copy.hpp"
#include "session/terminal_emulator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv::session {
namespace {

// Program output goes through show(): emulator_ parses the bytes, hands over a TextScreen, and
// copier_ writes that into the video and BIOS memory of machine_, where the tests read single
// cells and the cursor back. Keys travel the other way: send_key() turns a key word into bytes,
// which arrive in answered_ through the constructor's callback. The emulator keeps its screen,
// colours and cursor between calls of show(), so a test that draws twice has to place the cursor
// itself.
class BridgeTest : public ::testing::Test {
protected:
    // The callback appends to answered_, which is declared before emulator_ and so is built before
    // it and destroyed after it. mode_set() runs here so that it comes before the first copy().
    BridgeTest() : emulator_(25, 80, [this](std::string_view b) { answered_ += b; }) { copier_.mode_set(machine_); }

    // Feeds the program's output and copies the screen as the bridge does.
    void show(std::string_view output) {
        emulator_.feed(output);
        TextScreen screen;
        // take_screen() returns false when nothing has changed, so the output given to show() must
        // change something; hiding the cursor is enough. A failure here returns from show() only,
        // and the calling test goes on.
        ASSERT_TRUE(emulator_.take_screen(screen));
        copier_.copy(machine_, screen);
    }
    std::uint8_t ch(int row, int column) const { return machine_.video().char_at(row, column); }
    std::uint8_t attr(int row, int column) const { return machine_.video().attribute_at(row, column); }
    // The row is in the high byte and the column in the low byte, both counted from 0.
    std::uint16_t cursor() const {
        return machine_.memory().read16(pc::FarPtr{pc::bios_segment, pc::bda::cursor_positions});
    }
    // Bit 2000h of this word is set while the cursor is hidden.
    std::uint16_t cursor_shape() const {
        return machine_.memory().read16(pc::FarPtr{pc::bios_segment, pc::bda::cursor_shape});
    }

    pc::Machine machine_;
    std::string answered_;
    TerminalEmulator emulator_;
    ScreenCopier copier_;
};

TEST_F(BridgeTest, ColoursAndLooksBecomePcAttributes) {
    struct Case {
        const char* output;
        std::uint8_t attribute;
        const char* what;
    };
    // The background is the high half of the attribute and the foreground the low half. ANSI and
    // the PC swap the red and blue bits: 34;43 is ANSI 4 on 3, so PC 1 on 6, which makes 61h.
    // Reversing bold red turns 0Ch into C0h, the brightness moving with the colour.
    const Case cases[] = {
        {"x", 0x07, "default colours: light grey on black"},
        {"\x1b[31mx", 0x04, "ANSI red is PC colour 4"},
        {"\x1b[34;43mx", 0x61, "blue on yellow: PC blue 1 on brown 6"},
        {"\x1b[1;34mx", 0x09, "bold shows as the bright colour"},
        {"\x1b[92mx", 0x0A, "bright green"},
        {"\x1b[38;5;203mx", 0x0C, "256-colour light red to the nearest PC colour"},
        {"\x1b[38;5;196mx", 0x04, "256-colour pure red is nearer the PC's red than its light red"},
        {"\x1b[48;2;0;0;170mx", 0x17, "24-bit background to the nearest"},
        {"\x1b[48;5;15mx", 0xF7, "a bright background (blinking is off)"},
        {"\x1b[7mx", 0x70, "reverse swaps foreground and background"},
        {"\x1b[4mx", 0x01, "underline as a colour adaptor shows attribute 01h"},
        {"\x1b[1;7;31mx", 0xC0, "bold red reversed"},
    };
    for (const auto& c : cases) {
        // The cases share one emulator, so each goes back to the top left cell and drops the
        // attributes the last one left.
        show(std::string("\x1b[H\x1b[0m") + c.output);
        EXPECT_EQ(ch(0, 0), 'x') << c.what;
        EXPECT_EQ(attr(0, 0), c.attribute) << c.what;
    }
}

TEST_F(BridgeTest, CharactersComeDownToCodePage437) {
    show("\x1b(0lqk\x1b(B|\xe2\x95\x90|e\xcc\x81|\xc3\xa9|\xe6\xbc\xa2x|\xe2\x80\x9cq\xe2\x80\x9d|\xe2\x9c\x88");
    // The wide character takes two columns, 10 and 11: a question mark and a blank. Both spellings
    // of the accented e, combined and single, give 82h.
    const std::uint8_t expected[] = {0xDA, 0xC4, 0xBF, '|', 0xCD, '|', 0x82, '|', 0x82, '|',
                                     '?',  ' ',  'x',  '|', '"',  'q', '"',  '|', '?'};
    for (int i = 0; i < static_cast<int>(sizeof expected); ++i) EXPECT_EQ(ch(0, i), expected[i]) << "column " << i;
}

TEST_F(BridgeTest, TheBiosCursorFollowsTheProgramsCursor) {
    show("\x1b[5;10Habc");
    // The sequence counts from 1, so 5;10 is row 4, column 9, and the three letters move the
    // cursor on to column 12.
    EXPECT_EQ(cursor(), (4 << 8) | 12);
    EXPECT_EQ(cursor_shape() & 0x2000, 0);
    show("\x1b[?25l");
    EXPECT_NE(cursor_shape() & 0x2000, 0) << "hidden";
    show("\x1b[?25h\x1b[25;80H");
    EXPECT_EQ(cursor(), (24 << 8) | 79);
    EXPECT_EQ(cursor_shape() & 0x2000, 0) << "shown again";
}

TEST_F(BridgeTest, AScrollMovesEveryRowUp) {
    std::string out;
    for (int i = 1; i <= 26; ++i) out += "line " + std::to_string(i) + (i < 26 ? "\r\n" : "");
    show(out);
    EXPECT_EQ(machine_.video().row_text(0).substr(0, 6), "line 2");
    EXPECT_EQ(machine_.video().row_text(24).substr(0, 7), "line 26");
    show("\x1b[2J\x1b[H");
    EXPECT_EQ(ch(0, 0), ' ');
    EXPECT_EQ(ch(24, 5), ' ');
}

TEST_F(BridgeTest, NothingIsCopiedWhenNothingChanged) {
    show("abc");
    TextScreen screen;
    // show() has already taken the change that "abc" made.
    EXPECT_FALSE(emulator_.take_screen(screen));
    emulator_.touch();
    EXPECT_TRUE(emulator_.take_screen(screen)) << "a forced copy after a pop-up";
}

TEST_F(BridgeTest, KeyWordsAreEncodedAsTheProgramExpects) {
    struct Case {
        std::uint16_t key_word;
        const char* bytes;
        const char* what;
    };
    // The high byte is the scan code and the low byte the character. With a low byte of 0 the scan
    // code picks the sequence; with a scan code of 0 the low byte is a code page 437 glyph, which
    // is why 1E01h and 0001h differ.
    const Case cases[] = {
        {0x1E61, "a", "a letter"},
        {0x1C0D, "\r", "Enter"},
        {0x1C0A, "\n", "Ctrl-Enter: a line feed"},
        {0x0E08, "\x7f", "Backspace"},
        {0x011B, "\x1b", "Esc"},
        {0x0F09, "\t", "Tab"},
        {0x0F00, "\x1b[Z", "Shift-Tab"},
        {0x1E01, "\x01", "Ctrl-A"},
        {0x4800, "\x1b[A", "Up"},
        {0x7300, "\x1b[1;5D", "Ctrl-Left"},
        {0x3B00, "\x1bOP", "F1"},
        {0x5400, "\x1b[1;2P", "Shift-F1"},
        {0x4400, "\x1b[21~", "F10"},
        {0x2D00, "\x1bx", "Alt-X"},
        {0x7800,
         "\x1b"
         "1",
         "Alt-1"},
        {0x5300, "\x1b[3~", "Delete"},
        {0x0082, "\xc3\xa9", "a pasted glyph 82h: its UTF-8 character"},
        {0x0001, "\xe2\x98\xba", "a pasted 01h is the smiley glyph, not Ctrl-A"},
        {0x0020, " ", "a pasted space"},
    };
    for (const auto& c : cases) {
        // The callback appends, so the bytes of the previous key have to go first.
        answered_.clear();
        emulator_.send_key(c.key_word);
        EXPECT_EQ(answered_, c.bytes) << c.what;
    }
}

} // namespace
} // namespace kiv::session
