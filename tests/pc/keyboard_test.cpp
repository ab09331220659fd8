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

// Reads the BIOS shift byte. Bit 0 is right Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt and bit
// 6 Caps Lock, so the mask 0x0F means "any modifier held".
std::uint8_t shift_flags(Machine& m) { return m.memory().read8(FarPtr{kBiosSegment, bda::kKeyboardFlags}); }

// One key press and the word it must leave in the buffer: scan code in the high byte, character in
// the low byte, as in 1E61h for "a". The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct KeyCase {
    const char* name;
    KeyPress key;
    std::uint16_t word;
};

class KeyWords : public ::testing::TestWithParam<KeyCase> {};

// Takes one key the whole way: press, look into the buffer, then fetch it through INT 16h as a
// program would.
TEST_P(KeyWords, PressStoresTheKeyWord) {
    test::Scenario sc;
    sc.press(GetParam().key);
    Machine& m = sc.machine();
    // Must stop the test on failure: the lines below dereference the peeked word, and AH=00h waits
    // for a key when the buffer is empty.
    ASSERT_EQ(m.bios().buffer_count(), 1);
    EXPECT_EQ(*m.bios().buffer_peek(), GetParam().word) << std::hex << *m.bios().buffer_peek();
    EXPECT_EQ(shift_flags(m) & 0x0F, 0) << "modifiers released";
    Regs r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, GetParam().word);
    EXPECT_EQ(m.bios().buffer_count(), 0);
}

// The high byte is not always the plain key's scan code: Alt+1 gives 78h, and F1 gives 3Bh, 54h,
// 5Eh or 68h with no modifier, Shift, Ctrl or Alt. Ctrl with a letter keeps the low five bits of
// the character, so 61h becomes 01h. Alt combinations have a zero character. Shift with a pad
// arrow gives the digit, as 4838h for Up, which is "8".
INSTANTIATE_TEST_SUITE_P(
    UsLayout, KeyWords,
    ::testing::Values(KeyCase{"a", key(0x1E), 0x1E61}, KeyCase{"ShiftA", key(0x1E, kShift), 0x1E41},
                      KeyCase{"CtrlA", key(0x1E, kCtrlKey), 0x1E01}, KeyCase{"AltA", key(0x1E, kAltKey), 0x1E00},
                      KeyCase{"AltX", alt('x'), 0x2D00}, KeyCase{"Digit1", key(0x02), 0x0231},
                      KeyCase{"ShiftDigit1", key(0x02, kShift), 0x0221}, KeyCase{"Alt1", key(0x02, kAltKey), 0x7800},
                      KeyCase{"Slash", key(scan::kSlash), 0x352F}, KeyCase{"ShiftSlash", key(scan::kSlash, kShift), 0x353F},
KeyCase{"Enter", key(scan::kEnter), 0x1C0D},
                      KeyCase{"CtrlEnter", key(scan::kEnter, kCtrlKey), 0x1C0A},
                      KeyCase{"Esc", key(scan::kEsc), 0x011B}, KeyCase{"Backspace", key(scan::kBackspace), 0x0E08},
                      KeyCase{"CtrlBackspace", key(scan::kBackspace, kCtrlKey), 0x0E7F},
                      KeyCase{"Tab", key(scan::kTab), 0x0F09}, KeyCase{"ShiftTab", key(scan::kTab, kShift), 0x0F00},
                      KeyCase{"Space", key(scan::kSpace), 0x3920}, KeyCase{"F1", key(scan::kF1), 0x3B00},
                      KeyCase{"F10", key(scan::kF10), 0x4400}, KeyCase{"ShiftF1", key(scan::kF1, kShift), 0x5400},
                      KeyCase{"CtrlF1", key(scan::kF1, kCtrlKey), 0x5E00}, KeyCase{"AltF1", key(scan::kF1, kAltKey), 0x6800},
                      KeyCase{"Up", key(scan::kUp), 0x4800}, KeyCase{"Down", key(scan::kDown), 0x5000},
                      KeyCase{"Left", key(scan::kLeft), 0x4B00}, KeyCase{"Right", key(scan::kRight), 0x4D00},
                      KeyCase{"CtrlLeft", key(scan::kLeft, kCtrlKey), 0x7300},
                      KeyCase{"CtrlRight", key(scan::kRight, kCtrlKey), 0x7400}, KeyCase{"Home", key(scan::kHome), 0x4700},
                      KeyCase{"End", key(scan::kEnd), 0x4F00}, KeyCase{"PgUp", key(scan::kPgUp), 0x4900},
                      KeyCase{"PgDn", key(scan::kPgDn), 0x5100}, KeyCase{"CtrlPgUp", key(scan::kPgUp, kCtrlKey), 0x8400},
                      KeyCase{"CtrlPgDn", key(scan::kPgDn, kCtrlKey), 0x7600},
                      KeyCase{"CtrlHome", key(scan::kHome, kCtrlKey), 0x7700},
                      KeyCase{"CtrlEnd", key(scan::kEnd, kCtrlKey), 0x7500}, KeyCase{"Del", key(scan::kDel), 0x5300},
                      KeyCase{"ShiftUpIsDigit", key(scan::kUp, kShift), 0x4838},
                      KeyCase{"PadMinus", key(scan::kPadMinus), 0x4A2D}, KeyCase{"CtrlBracket", ctrl('['), 0x1A1B},
                      KeyCase{"CtrlBreak", key(scan::kScrollLock, kCtrlKey), 0x0000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Keyboard, CombinationsWithoutAKeyWordStoreNothing) {
    test::Scenario sc;
    sc.press(key(scan::kSlash, kAltKey)); // Alt+/ has no key word: only hot-key hooks see it
    sc.press(key(0x06, kCtrlKey)); // Ctrl-5
    sc.press(key(scan::kTab, kAltKey));
    // A modifier pressed alone changes the flags but stores no word.
    sc.press(key(scan::kLeftShift));
    EXPECT_EQ(sc.machine().bios().buffer_count(), 0);
}

TEST(Keyboard, ShiftFlagsFollowMakeAndBreakCodes) {
    test::Scenario sc;
    Machine& m = sc.machine();
    KeyboardController& kb = m.keyboard();
    // make() without release() holds the key down, which press() cannot do. The tick after it
    // gives the keyboard interrupt time to be served before the flags are read.
    kb.make(scan::kLeftShift);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x02);
    kb.make(scan::kRightShift);
    kb.make(scan::kCtrl);
    kb.make(scan::kAlt);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x0F);
    Regs r;
    // AH=02h returns the same flag byte in AL, so both views must agree.
    r.ax = 0x0200;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.al() & 0x0F, 0x0F);
    kb.release(scan::kCtrl);
    kb.release(scan::kRightShift);
    sc.advance(1);
    // 0Fh less Ctrl (04h) and right Shift (01h) leaves 0Ah: Alt and left Shift.
    EXPECT_EQ(shift_flags(m) & 0x0F, 0x0A);
    // With Alt and Shift down, a letter gives the Alt form.
    kb.make(0x2D);
    kb.release(0x2D);
    kb.release(scan::kAlt);
    kb.release(scan::kLeftShift);
    sc.advance(1);
    EXPECT_EQ(shift_flags(m) & 0x0F, 0);
    // The letter's word was fixed when the key went down, so releasing Alt and Shift afterwards
    // does not alter it.
    EXPECT_EQ(*m.bios().buffer_get(), 0x2D00);
}

TEST(Keyboard, CapsLockTogglesOnMakeOnly) {
    test::Scenario sc;
    Machine& m = sc.machine();
    sc.press(key(scan::kCapsLock));
    // press() sends make and break. Were the break to toggle as well, the bit would be clear again
    // here.
    EXPECT_EQ(shift_flags(m) & 0x40, 0x40);
    sc.press(key(0x1E));
    sc.press(key(0x1E, kShift));
    // Caps Lock turns the plain letter into "A", and Shift reverses that, so the second word
    // carries "a".
    EXPECT_EQ(*m.bios().buffer_get(), 0x1E41);
    EXPECT_EQ(*m.bios().buffer_get(), 0x1E61);
    sc.press(key(scan::kCapsLock));
    EXPECT_EQ(shift_flags(m) & 0x40, 0);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndWraps) {
    test::Scenario sc;
    Machine& m = sc.machine();
    sc.type("abcdefghijklmnopqrst", 2);
    // The ring has 16 word slots, and one stays empty so that a full buffer differs from an empty
    // one. Of the 20 keys typed, the last five are dropped.
    EXPECT_EQ(m.bios().buffer_count(), 15);
    std::string got;
    while (auto w = m.bios().buffer_get()) got.push_back(static_cast<char>(*w & 0xFF));
    // The oldest keys survive: a full buffer refuses new words and does not overwrite waiting
    // ones.
    EXPECT_EQ(got, "abcdefghijklmno");
    EXPECT_FALSE(m.timer().tones().empty()) << "a full buffer beeps";
    // After the wrap the buffer still works from wherever the head is.
    sc.type("xyz");
    EXPECT_EQ(m.bios().buffer_count(), 3);
    // Fifteen reads moved the head to the last slot, so "x" goes there and "y" and "z" wrap round
    // to the start.
    EXPECT_NE(m.memory().read16(FarPtr{kBiosSegment, bda::kBufferHead}), bda::kBufferStart);
}

TEST(Keyboard, AltWithPadDigitsTypesByNumber) {
    test::Scenario sc;
    KeyboardController& kb = sc.machine().keyboard();
    kb.make(scan::kAlt);
    // Pad scan codes, not characters. The digits build up as 0, 1, 15, 153, each step being the
    // old value times ten plus the digit.
    for (std::uint8_t pad : {std::uint8_t{0x52}, std::uint8_t{0x4F}, std::uint8_t{0x4C}, std::uint8_t{0x51}}) { // 0 1 5 3
        kb.make(pad);
        kb.release(pad);
    }
    sc.advance(1);
    EXPECT_EQ(sc.machine().bios().buffer_count(), 0) << "nothing until Alt is released";
    kb.release(scan::kAlt);
    sc.advance(1);
    // The word is 0099h: the typed number as character, with no scan code in the high byte.
    EXPECT_EQ(*sc.machine().bios().buffer_get(), 153);
}

TEST(Keyboard, PeekReportsWithoutRemoving) {
    test::Scenario sc;
    Machine& m = sc.machine();
    Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    // AH=01h sets ZF when no key waits and returns at once, where AH=00h would wait.
    EXPECT_TRUE(r.zf);
    sc.press(key(scan::kF1));
    // Loaded again because INT 16h hands its results back in AX.
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_EQ(m.bios().buffer_count(), 1);
}

TEST(Keyboard, ApplicationRecordsEveryKeyWord) {
    // A fresh machine for each way of reading, so both must record the same list from the same
    // keys.
    for (auto how : {test::ReadKeys::bios_read, test::ReadKeys::bios_peek}) {
        test::Scenario sc;
        auto app = std::make_shared<test::KeyLoggerApp>(how);
        sc.start(app);
        EXPECT_EQ(sc.rows()[0].substr(0, 18), "APPLICATION SCREEN");
        sc.press(key(scan::kF1));
        sc.type("Hi");
        sc.press(key(scan::kPgUp, kCtrlKey));
        // Ctrl+PgUp must not end the program; Esc is the key that does.
        EXPECT_FALSE(sc.finished());
        sc.press(key(scan::kEsc));
        EXPECT_TRUE(sc.finished());
        EXPECT_EQ(sc.exit_code(), 0);
        // Esc is recorded before the program ends, so it closes the list. "H" is 2348h because it
        // is typed with Shift, and "i" is 1769h.
        EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{0x3B00, 0x2348, 0x1769, 0x8400, 0x011B}));
    }
}

// Codes without a table entry must give an empty result for the lowest, the highest and a middle
// value alike.
TEST(Keyboard, TranslateKeyRefusesUnknownCodes) {
    EXPECT_FALSE(translate_key(0x00, 0));
    EXPECT_FALSE(translate_key(0x7F, 0));
    EXPECT_FALSE(translate_key(0xFF, 0));
}

} // namespace
} // namespace kiv::pc
