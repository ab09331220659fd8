// Terminal input to make and break codes: what the keyboard controller gets
// for the keys a terminal sends, with a lone ESC told from an Alt prefix by
// the timeout, and characters the keyboard lacks typed on the Alt keypad.
#include "terminal/key_decoder.hpp"

#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::session {
namespace {

using Codes = std::vector<std::uint8_t>;

// The tests push terminal byte strings into a KeyDecoder and check the DecodedInput that comes
// back: the scan codes of each key, the bytes it came from, and its beside, paste and extended
// marks. Where the decoder reports a pending wait, flush() plays the part of the timeout, so no
// test sleeps. This helper joins the codes of all keys in order, which lets a case compare one
// flat list. The last test carries the codes on through a simulated machine to the key words in
// the BIOS buffer.
Codes flat(const DecodedInput& in) {
    Codes out;
    for (const auto& k : in.keys) out.insert(out.end(), k.codes.begin(), k.codes.end());
    return out;
}

TEST(KeyDecoderTest, KeysBecomeMakeAndBreakCodes) {
    struct Case {
        const char* bytes;
        Codes codes;
        const char* what;
    };
    // A break code is the make code plus 80h: 35h is released as B5h. Modifiers enclose the key,
    // so Shift gives 2Ah, 1Eh, 9Eh, AAh for a capital A. For characters typed on the keypad, Alt
    // (38h) stays down over all the digits: 4Fh, 51h, 52h are 1, 3, 0, and the release B8h comes
    // last because that is when the BIOS stores the character.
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
        // A new decoder for each case keeps bytes held back by one case from joining the next.
        KeyDecoder d("xterm");
        DecodedInput in = d.push(c.bytes);
        // Bytes that could still begin a longer sequence are held back. Flushed keys go after the
        // pushed ones, which keeps the order of typing.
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
    // The optional is dereferenced on the next line, so the test must stop here if it is empty.
    ASSERT_TRUE(d.pending_wait().has_value());
    EXPECT_GT(*d.pending_wait(), 0);
    // The flush settles the doubt: the ESC becomes the Esc key, make 01h and break 81h, and no
    // wait remains.
    EXPECT_EQ(flat(d.flush()), (Codes{0x01, 0x81}));
    EXPECT_FALSE(d.pending_wait().has_value());
}

TEST(KeyDecoderTest, SeveralKeysInOneReadStaySeparate) {
    KeyDecoder d("xterm");
    const DecodedInput in = d.push("ls\r");
    ASSERT_EQ(in.keys.size(), 3u);
    EXPECT_EQ(in.keys[2].codes, (Codes{0x1C, 0x9C}));
}

TEST(KeyDecoderTest, TheSynchronizedUpdateAnswer) {
    KeyDecoder d("xterm");
    // This is a terminal's report on mode 2026. The value 2 means the mode is known but currently
    // off, which counts as support; 0 means the terminal does not know it. Ordinary input leaves
    // the optional empty, so no answer differs from a negative one.
    EXPECT_EQ(d.push("\x1b[?2026;2$y").synchronized_update, std::optional<bool>(true));
    EXPECT_EQ(d.push("\x1b[?2026;0$y").synchronized_update, std::optional<bool>(false));
    EXPECT_FALSE(d.push("q").synchronized_update.has_value());
}

TEST(KeyDecoderTest, ABurstLargerThanLibtermkeysBufferIsDecodedWhole) {
    // 64 KiB in one push: every character a key of its own, in order.
    std::string text;
    for (int i = 0; text.size() < 65536; ++i) text += static_cast<char>('a' + i % 26);
    KeyDecoder d("xterm");
    const DecodedInput in = d.push(text);
    ASSERT_EQ(in.keys.size(), text.size());
    // Steps of 4099 take 16 samples. As 4099 leaves 17 when divided by 26, neighbouring samples
    // expect different letters (a, r, i and so on), and a lost or doubled key shows up in the
    // samples after it. The last sample is at 61485, so the final character is checked separately.
    for (std::size_t i = 0; i < text.size(); i += 4099) EXPECT_EQ(in.keys[i].bytes, text.substr(i, 1)) << i;
    EXPECT_EQ(in.keys.back().bytes, text.substr(text.size() - 1));
}

TEST(KeyDecoderTest, EachKeyKeepsTheBytesTheTerminalSent) {
    struct Case {
        std::string bytes;
        // True for input that has no place on the PC keyboard. The check mark and the CJK
        // character are not in code page 437, so unlike e acute they cannot be typed as an Alt
        // number.
        bool beside;
        const char* what;
    };
    const Case cases[] = {
        {"\x1b[1~", false, "Home as tmux and the console send it"},
        {"\x1b[4~", false, "End, likewise"},
        {"\x1b[7~", false, "Home of rxvt"},
        {"\x1b[1;2A", false, "Shift+Up"},
        {"\x1b[1;3D", false, "Alt+Left"},
        {"\x1b.", false, "Alt+. (the BIOS stores no word for it, the bridge finds that out)"},
        {"\x1b[24;5~", false, "Ctrl+F12"},
        {"\xe2\x9c\x93", true, "a check mark, beside the keyboard"},
        {"\xe6\x97\xa5", true, "a CJK character"},
        {"\x1b[<0;12;5M", true, "an SGR mouse report"},
        {"\x1b[>84;0;0c", true, "the terminal's answer to a query libtermkey does not know"},
    };
    for (const auto& c : cases) {
        KeyDecoder d("xterm");
        DecodedInput in = d.push(c.bytes);
        if (d.pending_wait()) {
            const DecodedInput more = d.flush();
            in.keys.insert(in.keys.end(), more.keys.begin(), more.keys.end());
        }
        // Exactly one key: a sequence broken into several would lose its meaning when its bytes
        // are passed on. The check also guards the indexing below.
        ASSERT_EQ(in.keys.size(), 1u) << c.what;
        EXPECT_EQ(in.keys[0].bytes, c.bytes) << c.what;
        EXPECT_EQ(in.keys[0].beside, c.beside) << c.what;
        EXPECT_FALSE(in.keys[0].paste) << c.what;
    }
    KeyDecoder d("xterm");
    const DecodedInput in = d.push("\x1b[9;5u");
    ASSERT_EQ(in.keys.size(), 1u);
    EXPECT_EQ(in.keys[0].bytes, "\x1b[9;5u");
    EXPECT_TRUE(in.keys[0].extended) << "an extended report, which a program may not have asked for";
    // The same decoder then gets a plain arrow key, which shows that the mark belongs to a key and
    // does not stick to the decoder.
    EXPECT_FALSE(d.push("\x1b[A").keys.at(0).extended);
}

TEST(KeyDecoderTest, KeysAfterAnAnswerToAQueryKeepTheirOwnBytes) {
    KeyDecoder d("xterm");
    // The final c ends the answer, so the colon right after it in the same read must start a key
    // of its own.
    const DecodedInput in = d.push("\x1b[>84;0;0c:q!\r");
    std::vector<std::string> bytes;
    for (const auto& k : in.keys) bytes.push_back(k.bytes);
    EXPECT_EQ(bytes, (std::vector<std::string>{"\x1b[>84;0;0c", ":", "q", "!", "\r"}));
}

TEST(KeyDecoderTest, ABracketedPasteIsOnePieceOfTextEvenWhenReadsSplitIt) {
    const std::string paste = "\x1b[200~echo one\r\x1b/echo two\r\x1b[201~";
    // Each cut of the 32 bytes is tried, both ends included: split 0 leaves the whole paste to the
    // second push, and split 3 cuts the opening marker after ESC [ 2. No flush comes between the
    // pushes, so a cut right after an ESC must wait for the rest.
    for (std::size_t split = 0; split <= paste.size(); ++split) {
        KeyDecoder d("xterm");
        DecodedInput in = d.push("x" + paste.substr(0, split));
        DecodedInput more = d.push(paste.substr(split) + "y");
        in.keys.insert(in.keys.end(), more.keys.begin(), more.keys.end());
        std::string pasted;
        std::vector<std::string> others;
        for (const auto& k : in.keys) {
            // A paste may arrive in several pieces, so they are joined before comparing. The
            // expected text includes both markers and the inner ESC /, which outside a paste would
            // be Alt+/.
            if (k.paste) {
                EXPECT_TRUE(k.codes.empty()) << "no key a kernel could take: split " << split;
                pasted += k.bytes;
            } else {
                others.push_back(k.bytes);
            }
        }
        EXPECT_EQ(pasted, paste) << "split " << split;
        // The x before and the y after show that ordinary decoding stops and resumes exactly at
        // the markers.
        EXPECT_EQ(others, (std::vector<std::string>{"x", "y"})) << "split " << split;
    }
}

TEST(KeyDecoderTest, TheBiosTurnsTheCodesIntoKeyWords) {
    // Through the machine's keyboard controller and INT 09h: the key words
    // an application reads, and the shift flags left clear afterwards.
    pc::Machine m;
    KeyDecoder d("xterm");
    // The literal is split because a hex escape takes every hex digit that follows: "\x01A" would
    // be the single character 1Ah instead of Ctrl-A and then A.
    DecodedInput in = d.push(
        "\x01"
        "A\x1bOP\x1bx");
    // Bit 7 marks a break code: 9Eh becomes a release of key 1Eh, while 1Eh itself goes in as a
    // make.
    for (const auto& k : in.keys)
        for (std::uint8_t c : k.codes) (c & 0x80) ? m.keyboard().release(c & 0x7F) : m.keyboard().make(c);
    // The four keys amount to 14 codes, and the polls give the machine its turns to handle them
    // before the buffer is read.
    for (int i = 0; i < 64; ++i) m.poll();
    std::vector<std::uint16_t> words;
    while (auto w = m.bios().buffer_get()) words.push_back(*w);
    // Scan code in the high byte, character in the low one: 1E01h is Ctrl-A and 1E41h is A, both
    // from key 1Eh. F1 and Alt-X have no character, so their low byte is 0.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x1E01, 0x1E41, 0x3B00, 0x2D00}));
    // The low four bits are right Shift, left Shift, Ctrl and Alt. One left set would mean that a
    // modifier's break code was lost and would alter the keys that follow.
    EXPECT_EQ(m.memory().read8(0x417) & 0x0F, 0);
}

} // namespace
} // namespace kiv::session
