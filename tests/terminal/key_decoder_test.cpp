// Terminal input to make and break codes: what the keyboard controller gets
// for the keys a terminal sends, with a lone ESC told from an Alt prefix by
// the timeout, and characters the keyboard lacks typed on the Alt keypad.
#include "terminal/key_decoder.hpp"

#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kiv::session {
namespace {

using Codes = std::vector<std::uint8_t>;

Codes flat(const DecodedInput& in) {
    Codes out;
    for (const auto& k : in.keys) out.insert(out.end(), k.begin(), k.end());
    return out;
}

TEST(KeyDecoderTest, KeysBecomeMakeAndBreakCodes) {
    struct Case {
        const char* bytes;
        Codes codes;
        const char* what;
    };
    const Case cases[] = {
        {"\x1b/", {0x38, 0x35, 0xB5, 0xB8}, "Alt+/ as ESC then /: the default hot key"},
        {"\x1b\\", {0x38, 0x2B, 0xAB, 0xB8}, "Alt+\\"},
        {"a", {0x1E, 0x9E}, "a letter"},
        {"A", {0x2A, 0x1E, 0x9E, 0xAA}, "a capital: Shift around the key"},
        {"?", {0x2A, 0x35, 0xB5, 0xAA}, "shifted punctuation"},
        {"\x01", {0x1D, 0x1E, 0x9E, 0x9D}, "Ctrl-A"},
        {"\x1bx", {0x38, 0x2D, 0xAD, 0xB8}, "Alt-X"},
        {"\r", {0x1C, 0x9C}, "Enter"},
        {"\n", {0x1D, 0x1C, 0x9C, 0x9D}, "Ctrl-J stands in for Ctrl-Enter"},
        {"\t", {0x0F, 0x8F}, "Tab"},
        {"\x1b[Z", {0x2A, 0x0F, 0x8F, 0xAA}, "Shift-Tab"},
        {"\x7f", {0x0E, 0x8E}, "Backspace"},
        {"\x1bOP", {0x3B, 0xBB}, "F1"},
        {"\x1b[15~", {0x3F, 0xBF}, "F5"},
        {"\x1b[21~", {0x44, 0xC4}, "F10"},
        {"\x1b[1;2P", {0x2A, 0x3B, 0xBB, 0xAA}, "Shift-F1"},
        {"\x1b[A", {0x48, 0xC8}, "Up"},
        {"\x1b[D", {0x4B, 0xCB}, "Left"},
        {"\x1b[1;5C", {0x1D, 0x4D, 0xCD, 0x9D}, "Ctrl-Right"},
        {"\x1b[H", {0x47, 0xC7}, "Home"},
        {"\x1b[6~", {0x51, 0xD1}, "PgDn"},
        {"\x1b[5;5~", {0x1D, 0x49, 0xC9, 0x9D}, "Ctrl-PgUp"},
        {"\x1b[3~", {0x53, 0xD3}, "Delete"},
        {"\x1b[9;5u", {0x1D, 0x0F, 0x8F, 0x9D}, "Ctrl-Tab in the progressive report (CSI u)"},
        {"\x1b[27;5;9~", {0x1D, 0x0F, 0x8F, 0x9D}, "Ctrl-Tab by modifyOtherKeys"},
        {"\x1b[13;5u", {0x1D, 0x1C, 0x9C, 0x9D}, "Ctrl-Enter in the progressive report"},
        {"\xc3\xa9", {0x38, 0x4F, 0xCF, 0x51, 0xD1, 0x52, 0xD2, 0xB8}, "e acute: Alt with 130 on the keypad"},
        {"\xe2\x95\x94", {0x38, 0x50, 0xD0, 0x52, 0xD2, 0x4F, 0xCF, 0xB8}, "a double frame corner: Alt 201"},
        {"\x1b[1;5P", {0x1D, 0x3B, 0xBB, 0x9D}, "Ctrl-F1"},
        {"\x1b[1;3Q", {0x38, 0x3C, 0xBC, 0xB8}, "Alt-F2"},
    };
    for (const auto& c : cases) {
        KeyDecoder d("xterm");
        DecodedInput in = d.push(c.bytes);
        if (d.pending_wait()) {
            const DecodedInput more = d.flush();
            in.keys.insert(in.keys.end(), more.keys.begin(), more.keys.end());
        }
        EXPECT_EQ(flat(in), c.codes) << c.what;
    }
}

TEST(KeyDecoderTest, ALoneEscapeWaitsForTheTimeout) {
    KeyDecoder d("xterm");
    EXPECT_TRUE(d.push("\x1b").keys.empty()) << "an ESC may start a sequence";
    ASSERT_TRUE(d.pending_wait().has_value());
    EXPECT_GT(*d.pending_wait(), 0);
    EXPECT_EQ(flat(d.flush()), (Codes{0x01, 0x81}));
    EXPECT_FALSE(d.pending_wait().has_value());
}

TEST(KeyDecoderTest, SeveralKeysInOneReadStaySeparate) {
    KeyDecoder d("xterm");
    const DecodedInput in = d.push("ls\r");
    ASSERT_EQ(in.keys.size(), 3u);
    EXPECT_EQ(in.keys[2], (Codes{0x1C, 0x9C}));
}

TEST(KeyDecoderTest, TheSynchronizedUpdateAnswer) {
    KeyDecoder d("xterm");
    EXPECT_EQ(d.push("\x1b[?2026;2$y").synchronized_update, std::optional<bool>(true));
    EXPECT_EQ(d.push("\x1b[?2026;0$y").synchronized_update, std::optional<bool>(false));
    EXPECT_FALSE(d.push("q").synchronized_update.has_value());
}

TEST(KeyDecoderTest, TheBiosTurnsTheCodesIntoKeyWords) {
    // Through the machine's keyboard controller and INT 09h: the key words
    // an application reads, and the shift flags left clear afterwards.
    pc::Machine m;
    KeyDecoder d("xterm");
    DecodedInput in = d.push("\x01" "A\x1bOP\x1bx");
    for (const auto& k : in.keys)
        for (std::uint8_t c : k) (c & 0x80) ? m.keyboard().release(c & 0x7F) : m.keyboard().make(c);
    for (int i = 0; i < 64; ++i) m.poll();
    std::vector<std::uint16_t> words;
    while (auto w = m.bios().buffer_get()) words.push_back(*w);
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x1E01, 0x1E41, 0x3B00, 0x2D00}));
    EXPECT_EQ(m.memory().read8(0x417) & 0x0F, 0);
}

} // namespace
} // namespace kiv::session
