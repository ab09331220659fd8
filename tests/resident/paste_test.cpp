// Keystroke injection as the application sees it: the characters, their
// key words, and the ticks they arrive at, for both methods; a hot key in
// the middle of a paste; an empty text.
#include "scenario.hpp"

#include "pc/bios.hpp"
#include "resident/key_codes.hpp"

#include <string>
#include <vector>

namespace kiv::test {
namespace {

ConfigBlock paste_config(std::uint8_t method, std::uint16_t speed) {
    ConfigBlock c = as_built_kivtop();
    c.paste_method = method;
    c.paste_speed = speed;
    return c;
}

class Paste : public Scenario {
protected:
    // The first hot-key pop-up pastes `text`.
    void paste_on_first_popup(std::string text) {
        tsr().set_action([text](TestResident& t, std::uint16_t) {
            if (t.popups.size() == 1) t.paste(text);
        });
    }
    // An application busy until `first` tick, then reading keys with
    // INT 16h function 00h as they come.
    void read_keys_from(std::uint64_t first, std::uint64_t until_tick) {
        run_app(
            [this, first](pc::Machine& mm, const pc::ProgramStart&) {
                while (mm.ticks() < first) mm.idle();
                for (;;) {
                    pc::Regs k;
                    k = int16(mm, k);
                    keys_.push_back(KeyArrival{mm.ticks(), k.ax});
                }
                return 0;
            },
            until_tick);
    }
    [[nodiscard]] std::string typed() const {
        std::string s;
        for (const auto& k : keys_) s += static_cast<char>(k.word & 0xFF);
        return s;
    }
};

TEST_F(Paste, StuffingAtSpeedOneGivesOneCharacterPerTick) {
    boot(paste_config(0, 1));
    paste_on_first_popup("hello");
    press_at(3, pc::alt('/'));
    run_key_reader(14);
    ASSERT_EQ(typed(), "hello");
    for (std::size_t i = 1; i < keys_.size(); ++i) {
        EXPECT_EQ(keys_[i].tick, keys_[i - 1].tick + 1) << "character " << i;
    }
    EXPECT_EQ(keys_[0].word, 0x2368);
    EXPECT_EQ(tsr().kernel().record().paste_state, paste_idle);
}

TEST_F(Paste, StuffingAtSpeedNinetyNineDeliversNinetyNineATickToAQuickReader) {
    // The buffer holds 15, but an application that reads as the keys come
    // gets the tick's whole share: 99, then the next 99 a tick later.
    boot(paste_config(0, 99));
    std::string text;
    for (int i = 0; i < 250; ++i) text += static_cast<char>('a' + i % 26);
    paste_on_first_popup(text);
    press_at(3, pc::alt('/'));
    run_key_reader(12);
    ASSERT_EQ(typed(), text);
    std::vector<int> per_tick;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i == 0 || keys_[i].tick != keys_[i - 1].tick) per_tick.push_back(0);
        ++per_tick.back();
    }
    EXPECT_EQ(per_tick, (std::vector<int>{99, 99, 52}));
}

TEST_F(Paste, StuffingAtSpeedNinetyNineFillsTheBufferAndResumesAsItEmpties) {
    boot(paste_config(0, 99));
    std::string text;
    for (int i = 0; i < 40; ++i) text += static_cast<char>('a' + i % 26);
    paste_on_first_popup(text);
    press_at(3, pc::alt('/'));
    int held_first = -1, held_after_reading = -1;
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart&) {
            while (mm.ticks() < 8) mm.idle();
            held_first = mm.bios().buffer_count();
            for (int i = 0; i < 5; ++i) {
                pc::Regs k;
                k = int16(mm, k);
                keys_.push_back(KeyArrival{mm.ticks(), k.ax});
            }
            const auto t = mm.ticks();
            while (mm.ticks() < t + 2) mm.idle();
            held_after_reading = mm.bios().buffer_count();
            for (;;) {
                pc::Regs k;
                k = int16(mm, k);
                keys_.push_back(KeyArrival{mm.ticks(), k.ax});
            }
            return 0;
        },
        20);
    EXPECT_EQ(held_first, 15);
    EXPECT_EQ(held_after_reading, 15);
    EXPECT_EQ(typed(), text);
}

TEST_F(Paste, InterceptServesPasteSpeedCharactersThenWaitsForATick) {
    boot(paste_config(1, 3));
    paste_on_first_popup("abcdefgh");
    press_at(3, pc::alt('/'));
    int buffered = 0;
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart&) {
            // A read already waiting inside the BIOS when the paste starts is
            // the BIOS's; the interception answers the calls made after it.
            while (mm.ticks() < 6) mm.idle();
            for (;;) {
                pc::Regs k;
                k = int16(mm, k);
                buffered = std::max(buffered, mm.bios().buffer_count());
                keys_.push_back(KeyArrival{mm.ticks(), k.ax});
            }
            return 0;
        },
        12);
    ASSERT_EQ(typed(), "abcdefgh");
    const auto t0 = keys_[0].tick;
    // Ticks passed between the paste's start and the first read, so the
    // first pause is already over when the countdown first runs out: two,
    // then three more at once, then three per tick.
    const std::uint64_t expected[] = {t0, t0, t0, t0, t0, t0 + 1, t0 + 1, t0 + 1};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(keys_[i].tick, expected[i]) << "character " << i;
    EXPECT_EQ(buffered, 0) << "the BIOS buffer is not used";
}

TEST_F(Paste, InterceptAnswersPeeksOnlyAfterATick) {
    boot(paste_config(1, 99));
    paste_on_first_popup("xy");
    press_at(3, pc::alt('/'));
    run_key_reader(10, /*peek_first=*/true);
    ASSERT_EQ(typed(), "xy");
    EXPECT_GT(keys_[0].tick, tsr().popups[0].tick) << "no key before a tick has passed";
}

TEST_F(Paste, ControlCharactersCarryTheirKeyCodes) {
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
        boot(paste_config(method, 99));
        keys_.clear();
        paste_on_first_popup("a\tb\rc\x1a");
        press_at(3, pc::alt('/'));
        run_key_reader(10, /*peek_first=*/true);
        std::vector<std::uint16_t> words;
        for (const auto& k : keys_) words.push_back(k.word);
        EXPECT_EQ(words, (std::vector<std::uint16_t>{0x1E61, 0x0F09, 0x3062, 0x1C0D, 0x2E63, 0x001A}))
            << "method " << int{method};
    }
}

TEST_F(Paste, AHotKeyStopsThePasteAndTheNextKeyboardCallFindsTheBufferEmpty) {
    boot(paste_config(0, 1));
    paste_on_first_popup("this text is far too long to finish");
    press_at(3, pc::alt('/'));
    press_at(9, pc::alt('/')); // second pop-up: stops the paste
    bool first_peek_found_key = true;
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart&) {
            while (mm.ticks() < 14) mm.idle();
            pc::Regs p;
            p.ax = 0x0100;
            p = int16(mm, p);
            first_peek_found_key = !p.zf;
            for (;;) {
                pc::Regs k;
                k.ax = 0x0100;
                k = int16(mm, k);
                if (!k.zf) {
                    k = pc::Regs{};
                    k = int16(mm, k);
                    keys_.push_back(KeyArrival{mm.ticks(), k.ax});
                } else {
                    mm.idle();
                }
            }
            return 0;
        },
        22);
    ASSERT_EQ(tsr().popups.size(), 2u);
    EXPECT_FALSE(first_peek_found_key);
    EXPECT_TRUE(keys_.empty());
    EXPECT_EQ(tsr().kernel().record().paste_state, paste_idle);
}

TEST_F(Paste, APopUpWithNoPasteToStopKeepsTheKeysTypedAfterIt) {
    // Typed after the pop-up, read only later: nothing was being pasted,
    // so nothing is flushed.
    boot(paste_config(0, 99));
    press_at(3, pc::alt('/'));
    press_at(6, *pc::key_for_char('x'));
    read_keys_from(9, 12);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_EQ(typed(), "x");
}

TEST_F(Paste, APasteStartedAfterAnAbortDoesNotDeliverTheOldOnesLeftovers) {
    boot(paste_config(0, 99));
    tsr().set_action(
        [](TestResident& t, std::uint16_t) { t.paste(t.popups.size() == 1 ? "old text left over" : "new"); });
    press_at(3, pc::alt('/'));
    press_at(6, pc::alt('/')); // the application has read nothing yet
    read_keys_from(9, 14);
    ASSERT_EQ(tsr().popups.size(), 2u);
    EXPECT_EQ(typed(), "new");
}

TEST_F(Paste, AnEmptyTextDeliversNothing) {
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
        boot(paste_config(method, 99));
        keys_.clear();
        paste_on_first_popup("");
        press_at(3, pc::alt('/'));
        run_key_reader(8, true);
        EXPECT_TRUE(keys_.empty()) << "method " << int{method};
        EXPECT_EQ(tsr().kernel().record().paste_state, paste_idle);
    }
}

} // namespace
} // namespace kiv::test
