// The kernel's decisions taken alone: the safety tests, the DOS function
// table, the paste key codes, the highlight transform and the row shifts.
#include "resident/graphics_rows.hpp"
#include "resident/highlight.hpp"
#include "resident/kernel_flags.hpp"
#include "resident/key_codes.hpp"
#include "resident/safety.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

using namespace kernel_flags;

TEST(Safety, EachConditionRefusesActivation) {
    struct Case {
        const char* what;
        MachineSafetyState state;
        bool timer;
        bool idle;
    };
    // Each refusing row sets a single condition, so a failure names the test that broke. InDOS 1
    // is the one row where the sources differ: DOS signals idle while it waits inside a console
    // read, so the idle path must accept that level and the timer must not. For print screen, 1
    // means running, but FFh is only a leftover error status and must not block activation for
    // good.
    const Case cases[] = {
        {"quiet machine", {}, true, true},
        {"keyboard hook running", {IN_KEYBOARD, 0, 0, 0, 0}, false, false},
        {"disk call", {IN_DISK, 0, 0, 0, 0}, false, false},
        {"tracked DOS call", {IN_DOS, 0, 0, 0, 0}, false, false},
        {"other flags do not matter", {DOS3 | REQ_MAIN | IN_TIMER, 0, 0, 0, 0}, true, true},
        {"interrupt in service", {0, 0x02, 0, 0, 0}, false, false},
        {"InDOS 1 (console read)", {0, 0, 1, 0, 0}, false, true},
        {"InDOS 2", {0, 0, 2, 0, 0}, false, false},
        {"critical error", {0, 0, 0, 1, 0}, false, false},
        {"print screen running", {0, 0, 0, 0, 1}, false, false},
        {"print screen failed earlier (FFh)", {0, 0, 0, 0, 0xFF}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activation_safe(c.state, ActivationSource::timer), c.timer) << c.what;
        EXPECT_EQ(activation_safe(c.state, ActivationSource::idle), c.idle) << c.what;
    }
}

TEST(Safety, DosFunctionTable) {
    // The two lists hold many direct neighbours, such as 0Ch and 0Dh, 25h and 26h, or 2Eh to 31h,
    // so an entry off by one place is caught. Functions 00h, 31h and 4Ch end the calling program
    // instead of returning to it.
    const std::uint8_t passed[] = {0x00, 0x01, 0x0A, 0x0C, 0x26, 0x2F, 0x31, 0x35, 0x48, 0x4C, 0x50, 0x62, 0x63, 0xFF};
    const std::uint8_t tracked[] = {0x0D, 0x1A, 0x25, 0x27, 0x2E, 0x30, 0x36, 0x3C, 0x3F,
                                    0x47, 0x4E, 0x4F, 0x54, 0x56, 0x57, 0x59, 0x5C};
    for (auto f : passed) EXPECT_FALSE(dos_function_tracked(f)) << std::hex << int{f};
    for (auto f : tracked) EXPECT_TRUE(dos_function_tracked(f)) << std::hex << int{f};
}

TEST(KeyCodes, CharactersTakeTheirUnshiftedKeysCode) {
    struct Case {
        char c;
        std::uint8_t scan;
    };
    const Case cases[] = {{'1', 0x02}, {'!', 0x02},  {'a', 0x1E}, {'A', 0x1E},  {' ', 0x39},  {'/', 0x35},
                          {'?', 0x35}, {'\\', 0x2B}, {'|', 0x2B}, {'~', 0x29},  {'=', 0x0D},  {'+', 0x0D},
                          {'m', 0x32}, {'P', 0x19},  {'"', 0x28}, {'\t', 0x0F}, {'\r', 0x1C}, {'\n', 0x1C}};
    for (const auto& c : cases) EXPECT_EQ(key_code_for(static_cast<std::uint8_t>(c.c)), c.scan) << c.c;
    EXPECT_EQ(key_code_for(0x7F), 0x39);
    // Zero means no key code. Backspace and Escape get it too, although the keyboard has such
    // keys; of the control characters, tab, carriage return and line feed are the ones shown above
    // with a code.
    for (int ch : {0x00, 0x08, 0x0B, 0x0C, 0x1A, 0x1B, 0x1F, 0x80, 0xFF}) {
        EXPECT_EQ(key_code_for(static_cast<std::uint8_t>(ch)), 0) << ch;
    }
    for (int ch = 0x20; ch <= 0x7E; ++ch) EXPECT_NE(key_code_for(static_cast<std::uint8_t>(ch)), 0) << ch;
    // The scan code is the high byte and the character the low byte. A character without a code
    // still goes through, with a zero high byte.
    EXPECT_EQ(paste_key_word('\t'), 0x0F09);
    EXPECT_EQ(paste_key_word('\r'), 0x1C0D);
    EXPECT_EQ(paste_key_word(0x1A), 0x001A);
}

TEST(Highlight, ColourAndBothMonochromeStyles) {
    struct Case {
        std::uint8_t in;
        std::uint8_t colour, mono0, mono1;
    };
    // In colour the two three-bit colours change places while bits 7 and 3 stay: 1Eh becomes 69h.
    // In monochrome, style 0 steps 07h to 70h to 01h and back to 07h, and style 1 goes round the
    // other way. Bits 7 and 3 are kept there too, so 8Fh gives F8h or 89h, and 00h stays hidden.
    const Case cases[] = {
        {0x1E, 0x69, 0x78, 0x09}, {0x07, 0x70, 0x70, 0x01}, {0x01, 0x10, 0x07, 0x70}, {0x70, 0x07, 0x01, 0x07},
        {0x00, 0x00, 0x00, 0x00}, {0x8F, 0xF8, 0xF8, 0x89}, {0x09, 0x18, 0x0F, 0x78}, {0xF0, 0x87, 0x81, 0x87},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invert_attribute(c.in, 0, false), c.colour) << std::hex << int{c.in};
        EXPECT_EQ(invert_attribute(c.in, 1, false), c.colour) << "style ignored in colour";
        EXPECT_EQ(invert_attribute(c.in, 0, true), c.mono0) << std::hex << int{c.in};
        EXPECT_EQ(invert_attribute(c.in, 1, true), c.mono1) << std::hex << int{c.in};
    }
}

TEST(GraphicsRows, ShiftsCarryBitsAcrossBytes) {
    std::vector<std::uint8_t> row{0xFF, 0x01, 0x80};
    // Zeros enter at the left, and the low four bits of each byte move into the next one; those of
    // the last byte are lost.
    shift_row_right(row, 4);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0x0F, 0xF0, 0x18}));
    std::vector<std::uint8_t> left{0xFF, 0x01, 0x80};
    shift_row_left(left, 1);
    EXPECT_EQ(left, (std::vector<std::uint8_t>{0xFE, 0x03, 0x00}));
    std::vector<std::uint8_t> back{0x0F, 0xF0, 0x18};
    // This undoes the first shift exactly, because the four bits lost there were zero.
    shift_row_left(back, 4);
    EXPECT_EQ(back, (std::vector<std::uint8_t>{0xFF, 0x01, 0x80}));
}

} // namespace
} // namespace kiv
