// Keys through the keyboard controller, IRQ 1 and the BIOS's INT 09h into
// the buffer at 0040:001Eh, and out again through INT 16h.
#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/pit.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

namespace kiv::pc {
namespace {

// Sends keystrokes to an emulated PC and checks the words the BIOS leaves in its keyboard buffer,
// read straight from the buffer or through INT 16h. Whole strokes go in with press and type; where
// the order of make and break codes matters, the tests send single codes to the controller and
// call advance(1) before looking, so that the machine has had time to take them. Shift state is
// compared in the low four bits of the flag byte: 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt.
// Fresh scenarios keep buffers and flags from leaking between cases.
std::uint8_t shift_flags(Machine& m) {
    return m.memory().read8(FarPtr{bios_segment, bda::keyboard_flags});
}

// The word has a scan code in its high byte and the character in its low byte: 1E61h is key 1Eh
// giving 'a'. Without a character the low byte is zero, and some combinations replace the scan
// code too, as Alt with key 02h gives 7800h. The name becomes part of the test's name, so it must
// be unique and hold letters and digits.
struct KeyCase {
    const char* name;
    KeyPress key;
    std::uint16_t word;
};

class KeyWords : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyWords, PressStoresTheKeyWord) {
    test::Scenario sc;
    sc.press(GetParam().key);
    Machine& m = sc.machine();
    // Stops here on an empty buffer: the peek below would dereference nothing, and INT 16h
    // function 00h would wait for a key.
    ASSERT_EQ(m.bios().buffer_count(), 1);
    EXPECT_EQ(*m.bios().buffer_peek(), GetParam().word) << std::hex << *m.bios().buffer_peek();
    EXPECT_EQ(shift_flags(m) & 0x0F, 0) << "modifiers released";
    Regs r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, GetParam().word);
    EXPECT_EQ(m.bios().buffer_count(), 0);
}

// Shift turns a pad arrow into its digit (4838h is key 48h with '8'), and Ctrl-Break stores a word
// of zero, which still counts as one entry in the buffer.
INSTANTIATE_TEST_SUITE_P(
    UsLayout, KeyWords,
    ::testing::Values(
        KeyCase{"a", key(0x1E), 0x1E61}, KeyCase{"ShiftA", key(0x1E, shift), 0x1E41},
        KeyCase{"CtrlA", key(0x1E, ctrl_key), 0x1E01}, KeyCase{"AltA", key(0x1E, alt_key), 0x1E00},
        KeyCase{"AltX", alt('x'), 0x2D00}, KeyCase{"Digit1", key(0x02), 0x0231},
        KeyCase{"ShiftDigit1", key(0x02, shift), 0x0221}, KeyCase{"Alt1", key(0x02, alt_key), 0x7800},
        KeyCase{"Slash", key(scan::slash), 0x352F}, KeyCase{"ShiftSlash", key(scan::slash, shift), 0x353F},
        KeyCase{"Enter", key(scan::enter), 0x1C0D}, KeyCase{"CtrlEnter", key(scan::enter, ctrl_key), 0x1C0A},
        KeyCase{"Esc", key(scan::esc), 0x011B}, KeyCase{"Backspace", key(scan::backspace), 0x0E08},
        KeyCase{"CtrlBackspace", key(scan::backspace, ctrl_key), 0x0E7F}, KeyCase{"Tab", key(scan::tab), 0x0F09},
        KeyCase{"ShiftTab", key(scan::tab, shift), 0x0F00}, KeyCase{"Space", key(scan::space), 0x3920},
        KeyCase{"F1", key(scan::f1), 0x3B00}, KeyCase{"F10", key(scan::f10), 0x4400},
        KeyCase{"ShiftF1", key(scan::f1, shift), 0x5400}, KeyCase{"CtrlF1", key(scan::f1, ctrl_key), 0x5E00},
        KeyCase{"AltF1", key(scan::f1, alt_key), 0x6800}, KeyCase{"Up", key(scan::up), 0x4800},
        KeyCase{"Down", key(scan::down), 0x5000}, KeyCase{"Left", key(scan::left), 0x4B00},
        KeyCase{"Right", key(scan::right), 0x4D00}, KeyCase{"CtrlLeft", key(scan::left, ctrl_key), 0x7300},
        KeyCase{"CtrlRight", key(scan::right, ctrl_key), 0x7400}, KeyCase{"Home", key(scan::home), 0x4700},
        KeyCase{"End", key(scan::end), 0x4F00}, KeyCase{"PgUp", key(scan::pg_up), 0x4900},
        KeyCase{"PgDn", key(scan::pg_dn), 0x5100}, KeyCase{"CtrlPgUp", key(scan::pg_up, ctrl_key), 0x8400},
        KeyCase{"CtrlPgDn", key(scan::pg_dn, ctrl_key), 0x7600}, KeyCase{"CtrlHome", key(scan::home, ctrl_key), 0x7700},
        KeyCase{"CtrlEnd", key(scan::end, ctrl_key), 0x7500}, KeyCase{"Del", key(scan::del), 0x5300},
        KeyCase{"ShiftUpIsDigit", key(scan::up, shift), 0x4838}, KeyCase{"PadMinus", key(scan::pad_minus), 0x4A2D},
        KeyCase{"CtrlBracket", ctrl('['), 0x1A1B}, KeyCase{"CtrlBreak", key(scan::scroll_lock, ctrl_key), 0x0000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Keyboard, CombinationsWithoutAKeyWordStoreNothing) {
    // One check after the four strokes is enough, since a word stored by any of them would make
    // the count nonzero.
    test::Scenario sc;
    sc.press(key(scan::slash, alt_key)); // Alt+/ has no key word: only hot-key hooks see it
    sc.press(key(0x06, ctrl_key));       // Ctrl-5
    sc.press(key(scan::tab, alt_key));
    sc.press(key(scan::left_shift));
    EXPECT_EQ(sc.machine().bios().buffer_count(), 0);
}

TEST(Keyboard, ShiftFlagsFollowMakeAndBreakCodes) {
    test::Scenario sc;
    Machine& m = sc.machine();
    KeyboardController& kb = m.keyboard();
    kb.make(scan::left_shift);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x02);
    kb.make(scan::right_shift);
    kb.make(scan::ctrl);
    kb.make(scan::alt);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x0F);
    Regs r;
    r.ax = 0x0200;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.al() & 0x0F, 0x0F);
    kb.release(scan::ctrl);
    kb.release(scan::right_shift);
    sc.advance(1);
    // 0Fh less 04h for Ctrl and 01h for right Shift leaves 0Ah: left Shift and Alt.
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x0A);
    // With Alt and Shift down, a letter gives the Alt form.
    kb.make(0x2D);
    kb.release(0x2D);
    kb.release(scan::alt);
    kb.release(scan::left_shift);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0);
    EXPECT_EQ(*m.bios().buffer_get(), 0x2D00);
}

TEST(Keyboard, CapsLockTogglesOnMakeOnly) {
    test::Scenario sc;
    Machine& m = sc.machine();
    sc.press(key(scan::caps_lock));
    // The stroke includes the break code; if that toggled as well, bit 40h would be zero again
    // here.
    EXPECT_EQ(shift_flags(m) & 0x40, 0x40);
    sc.press(key(0x1E));
    sc.press(key(0x1E, shift));
    // Caps Lock reverses Shift for letters: the plain key gives 'A' (41h) and the shifted one 'a'
    // (61h).
    EXPECT_EQ(*m.bios().buffer_get(), 0x1E41);
    EXPECT_EQ(*m.bios().buffer_get(), 0x1E61);
    sc.press(key(scan::caps_lock));
    EXPECT_EQ(shift_flags(m) & 0x40, 0);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndWraps) {
    test::Scenario sc;
    Machine& m = sc.machine();
    sc.type("abcdefghijklmnopqrst", 2);
    // The ring has sixteen word slots and keeps one free, because equal head and tail mean an
    // empty buffer. Of the twenty letters, p to t are dropped.
    EXPECT_EQ(m.bios().buffer_count(), 15);
    std::string got;
    while (auto w = m.bios().buffer_get()) got.push_back(static_cast<char>(*w & 0xFF));
    EXPECT_EQ(got, "abcdefghijklmno");
    EXPECT_FALSE(m.timer().tones().empty()) << "a full buffer beeps";
    // After the wrap the buffer still works from wherever the head is.
    sc.type("xyz");
    EXPECT_EQ(m.bios().buffer_count(), 3);
    // From a head at the start, fifteen reads move it 30 bytes on; x then takes the last slot, and
    // y and z wrap round to the first two.
    EXPECT_NE(m.memory().read16(FarPtr{bios_segment, bda::buffer_head}), bda::buffer_start);
}

TEST(Keyboard, AltWithPadDigitsTypesByNumber) {
    test::Scenario sc;
    KeyboardController& kb = sc.machine().keyboard();
    kb.make(scan::alt);
    // The digits build a decimal number step by step, 0, 1, 15, 153, which ends up as a word with
    // a zero scan code: 0099h.
    for (std::uint8_t pad :
         {std::uint8_t{0x52}, std::uint8_t{0x4F}, std::uint8_t{0x4C}, std::uint8_t{0x51}}) { // 0 1 5 3
        kb.make(pad);
        kb.release(pad);
    }
    sc.advance(1);
    EXPECT_EQ(sc.machine().bios().buffer_count(), 0) << "nothing until Alt is released";
    kb.release(scan::alt);
    sc.advance(1);
    EXPECT_EQ(*sc.machine().bios().buffer_get(), 153);
}

TEST(Keyboard, AnotherKeyWithAltEndsTheNumber) {
    test::Scenario sc;
    KeyboardController& kb = sc.machine().keyboard();
    kb.make(scan::alt);
    for (std::uint8_t k : {scan::right, scan::pad5, std::uint8_t{0x2D}}) { // 6 5 X
        kb.make(k);
        kb.release(k);
    }
    kb.release(scan::alt);
    sc.advance(1);
    ASSERT_EQ(sc.machine().bios().buffer_count(), 1) << "Alt-X only, no 'A' (65) at the release";
    EXPECT_EQ(*sc.machine().bios().buffer_get(), 0x2D00);
}

TEST(Keyboard, PeekReportsWithoutRemoving) {
    test::Scenario sc;
    Machine& m = sc.machine();
    Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    EXPECT_TRUE(r.zf);
    sc.press(key(scan::f1));
    // AX is loaded again because the function hands back its key word in the same register.
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_EQ(m.bios().buffer_count(), 1);
}

TEST(Keyboard, ApplicationRecordsEveryKeyWord) {
    for (auto how : {test::ReadKeys::bios_read, test::ReadKeys::bios_peek}) {
        test::Scenario sc;
        auto app = std::make_shared<test::KeyLoggerApp>(how);
        sc.start(app);
        EXPECT_EQ(sc.rows()[0].substr(0, 18), "APPLICATION SCREEN");
        sc.press(key(scan::f1));
        sc.type("Hi");
        sc.press(key(scan::pg_up, ctrl_key));
        // Esc is what ends the application, so it must still be running here. Esc is recorded too,
        // as the last word, 011Bh.
        EXPECT_FALSE(sc.finished());
        sc.press(key(scan::esc));
        EXPECT_TRUE(sc.finished());
        EXPECT_EQ(sc.exit_code(), 0);
        EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{0x3B00, 0x2348, 0x1769, 0x8400, 0x011B}));
    }
}

TEST(Keyboard, TranslateKeyRefusesUnknownCodes) {
    EXPECT_FALSE(translate_key(0x00, 0));
    EXPECT_FALSE(translate_key(0x7F, 0));
    EXPECT_FALSE(translate_key(0xFF, 0));
}

} // namespace
} // namespace kiv::pc
