// Hot keys and activation: what starts a pop-up, what the application sees
// of the keys, and when the kernel refuses to interrupt.
#include "scenario.hpp"

#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/layout.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"

namespace kiv::test {
namespace {

using namespace kernel_flags;

// Only the main key changes; the quick key and the rest keep their as-built values. Scan code 0x2D
// with shift mask 0x08, as the tests below pass them, is Alt+X.
ConfigBlock with_main_key(std::uint16_t scan, std::uint16_t shift) {
    ConfigBlock c = as_built_kivtop();
    c.main_scan = scan;
    c.main_shift = shift;
    return c;
}

class HotKeys : public Scenario {};

TEST_F(HotKeys, MainAndQuickReturnKeysStartThePopupAndAreSwallowed) {
    boot();
    const std::string screen_before = m().video().screen_text();
    // Presses are queued by tick before the run starts. The second comes five ticks after the
    // first, leaving time for the first pop-up to finish and release its request.
    press_at(3, pc::alt('/'));
    press_at(8, pc::alt('\\'));
    run_key_reader(14);
    ASSERT_EQ(tsr().popups.size(), 2u);
    EXPECT_EQ(tsr().popups[0].reason, reason_main_menu);
    EXPECT_EQ(tsr().popups[1].reason, reason_quick_return);
    // The request may be served on the tick of the press or on the following one, so both 3 and 4
    // are accepted.
    EXPECT_GE(tsr().popups[0].tick, 3u);
    EXPECT_LE(tsr().popups[0].tick, 4u);
    EXPECT_NE(tsr().popups[0].flags & IN_TIMER, 0) << "started from the timer";
    EXPECT_EQ(tsr().popups[0].window_row, "Test pop-up, reason 1");
    EXPECT_TRUE(keys_.empty()) << "hot keys never reach the application";
    EXPECT_EQ(m().video().screen_text(), screen_before) << "the window is gone afterwards";
    EXPECT_EQ(tones(), 0u);
}

// Alt+Shift+X contains the configured Alt bit plus one more, so a match that merely checked for
// Alt being held would start a pop-up here. The comparison has to be for equality.
TEST_F(HotKeys, MatchIsExactOnTheShiftMask) {
    struct Case {
        const char* what;
        pc::KeyPress key;
        bool pops_up;
        // Key words hold the scan code in the high byte and the character in the low one: 0x2D78
        // is a plain x, 0x2D18 is Ctrl+X, and 0x2D00 is an Alt combination with no character.
        std::vector<std::uint16_t> app_gets;
    };
    const Case cases[] = {
        {"Alt+X", pc::alt('x'), true, {}},
        {"Alt+Shift+X: extra modifier",
         pc::KeyPress{0x2D, static_cast<std::uint8_t>(pc::alt_key | pc::shift)},
         false,
         {0x2D00}},
        {"X alone", pc::key(0x2D), false, {0x2D78}},
        {"Ctrl+X", pc::ctrl('x'), false, {0x2D18}},
    };
    for (const auto& c : cases) {
        boot(with_main_key(0x2D, 0x08));
        // The recorded keys belong to the fixture and outlive a boot, so without this the words of
        // one case would be compared with those of the next.
        keys_.clear();
        press_at(3, c.key);
        run_key_reader(8);
        EXPECT_EQ(tsr().popups.size(), c.pops_up ? 1u : 0u) << c.what;
        std::vector<std::uint16_t> got;
        for (const auto& k : keys_) got.push_back(k.word);
        EXPECT_EQ(got, c.app_gets) << c.what;
    }
}

TEST_F(HotKeys, QuickReturnIsTestedFirst) {
    ConfigBlock c = as_built_kivtop();
    // Both actions now share one key, so a single press matches either. The reason code alone
    // shows which comparison came first.
    c.quick_scan = c.main_scan;
    c.quick_shift = c.main_shift;
    boot(c);
    press_at(3, pc::alt('/'));
    run_key_reader(8);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_EQ(tsr().popups[0].reason, reason_quick_return);
}

TEST_F(HotKeys, RepeatsWhileARequestIsPendingPassThroughAndTheRequestIsDroppedWithTheTune) {
    boot(with_main_key(0x2D, 0x08));
    press_at(2, pc::alt('x'));
    // The first request is still waiting at this point, so this press is not taken as a hot key
    // and must turn up in the application's buffer.
    press_at(4, pc::alt('x'));
    run_app(
        [this](pc::Machine& mm, const pc::ProgramStart&) {
            // A long tracked DOS call: the application is inside DOS for 20 ticks.
            mm.dos().set_call_ticks(0x30, 20);
            pc::Regs r;
            r.ax = 0x3000;
            (void)int21(mm, r);
            // The loop has no exit of its own; the tick limit of 26 given to run_app ends it. That
            // limit lies beyond the 20-tick call, so the buffered key can still be read.
            for (;;) {
                pc::Regs k;
                k = int16(mm, k);
                keys_.push_back(KeyArrival{mm.ticks(), k.ax});
            }
            return 0;
        },
        26);
    EXPECT_TRUE(tsr().popups.empty());
    ASSERT_EQ(keys_.size(), 1u) << "the second press reached the application";
    EXPECT_EQ(keys_[0].word, 0x2D00);
    // Three high-low pairs, on the eighth tick after the first press.
    const auto& t = m().timer().tones();
    ASSERT_EQ(t.size(), 6u);
    // The timer counts 65536 clocks per tick, so dropping the low 16 bits of a start time gives
    // its tick: pressed at 2, dropped at 10.
    EXPECT_EQ(t[0].start >> 16, 2u + 8u) << "the allowance is eight ticks";
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The division is done in integers as a timer divisor would be: 1331000 / 2000 gives 665
        // and 1331000 / 1500 gives 887, about 1794 Hz and 1345 Hz. Even entries are the high
        // tones.
        const std::uint32_t expected = pc::timer_hz / (1331000u / (i % 2 == 0 ? 2000u : 1500u));
        EXPECT_NEAR(t[i].frequency, expected, 2) << "tone " << i;
        EXPECT_GT(t[i].end, t[i].start);
    }
    EXPECT_EQ(tsr().kernel().record().kernel_flags & (REQ_MAIN | REQ_QUICK), 0);
}

TEST_F(HotKeys, KeysDuringAPopupGoToThePopup) {
    boot(with_main_key(0x2D, 0x08));
    // Three reads are satisfied by two presses, because an extended key is handed over as two
    // bytes: 0x00, then its scan code. Alt+X therefore yields 0x00 and 0x2D after the q.
    tsr().set_action([](TestResident& t, std::uint16_t) {
        for (int i = 0; i < 3; ++i) t.popup_keys.push_back(t.screen().get_key());
    });
    press_at(3, pc::alt('x'));
    press_at(6, pc::key(0x10)); // q
    press_at(7, pc::alt('x'));  // the hot key itself, now an ordinary key
    run_key_reader(12);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_EQ(tsr().popup_keys, (std::vector<std::uint8_t>{'q', 0x00, 0x2D}));
    EXPECT_TRUE(keys_.empty());
}

TEST_F(HotKeys, APopupWaitingForAKeyGivesIdleTimeAndDropsCtrlC) {
    boot();
    // Starting at -1 makes the checks fail if the action never runs, since a real count cannot be
    // negative.
    int idle_calls_during_wait = -1;
    pc::Regs peek_on_ctrl_c;
    int buffered_after_peek = -1;
    int idle_calls = 0;
    tsr().set_action([&](TestResident& t, std::uint16_t) {
        auto& mm = t.machine();
        // A peek that finds Ctrl-C: removed, answered "key waiting" with the caller's AX.
        ASSERT_TRUE(mm.bios().buffer_put(0x2E03));
        // Function 01h normally returns the waiting key word in AX. The odd 0xAB in AL makes it
        // visible that AX came back untouched rather than as 0x2E03.
        pc::Regs p;
        p.ax = 0x01AB;
        peek_on_ctrl_c = int16(mm, p);
        buffered_after_peek = mm.bios().buffer_count();
        // Idle calls made outside the wait also raise the counter, so only the difference across
        // get_key counts. The a arrives at tick 7, which leaves the pop-up waiting for several
        // ticks.
        const int before = idle_calls;
        t.popup_keys.push_back(t.screen().get_key());
        idle_calls_during_wait = idle_calls - before;
    });
    press_at(3, pc::alt('/'));
    press_at(7, pc::key(0x1E)); // a
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart& s) {
            // A print spooler's idle hook, installed after the kernel.
            chain_vector(mm, 0x28, s.code(0), [&idle_calls](pc::Machine&, pc::Regs&) { ++idle_calls; });
            for (;;) mm.idle();
            return 0;
        },
        10);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_FALSE(peek_on_ctrl_c.zf);
    EXPECT_EQ(peek_on_ctrl_c.ax, 0x01AB);
    EXPECT_EQ(buffered_after_peek, 0);
    EXPECT_EQ(tsr().popup_keys, (std::vector<std::uint8_t>{'a'}));
    EXPECT_GT(idle_calls_during_wait, 0) << "INT 28h issued while the pop-up waited";
}

// --- Activation safety ------------------------------------------------------

struct Unsafe {
    const char* what;
    // A null function means that step is skipped. A busy state is either switched on and off by
    // the begin and end pair, or made by app_start through a call that lasts long enough by
    // itself.
    std::function<void(Scenario&, pc::Machine&)> begin; // at tick 1
    std::function<void(pc::Machine&)> end;              // at tick 13
    std::function<void(pc::Machine&)> app_start;        // what the application does first
};

class Activation : public Scenario {
protected:
    void run_unsafe(const Unsafe& u) {
        boot();
        // The case is captured by reference and used during the run, so it must outlive run_app.
        // The timeline is: busy from 1, press at 2, request dropped at 10, busy state over at 13,
        // second press at 15.
        if (u.begin) at_tick(1, [this, &u](pc::Machine& mm) { u.begin(*this, mm); });
        if (u.end) at_tick(13, u.end);
        press_at(2, pc::alt('/'));
        press_at(15, pc::alt('/'));
        run_app(
            [this, &u](pc::Machine& mm, const pc::ProgramStart&) {
                if (u.app_start) u.app_start(mm);
                for (;;) {
                    pc::Regs k;
                    k = int16(mm, k);
                    keys_.push_back(KeyArrival{mm.ticks(), k.ax});
                }
                return 0;
            },
            22);
    }
};

TEST_F(Activation, RefusedWhileTheMachineIsBusyThenServedAfresh) {
    const Unsafe cases[] = {
        {"inside a tracked DOS function", nullptr, nullptr,
         [](pc::Machine& mm) {
             // Twelve ticks outlast the eight-tick allowance of the press at tick 2, yet end
             // before the second press at 15.
             mm.dos().set_call_ticks(0x30, 12);
             pc::Regs r;
             r.ax = 0x3000;
             (void)int21(mm, r);
         }},
        {"inside a disk call", nullptr, nullptr,
         [](pc::Machine& mm) {
             mm.bios().set_disk_busy_ticks(12);
             pc::Regs r;
             r.ax = 0x0201;
             mm.interrupt(0x13, r);
         }},
        {"with an interrupt in service",
         [](Scenario&, pc::Machine& mm) {
             // Acknowledging without an end-of-interrupt leaves the request marked in service,
             // which is the state under test, until the end step clears it at tick 13.
             mm.pic().raise(3);
             mm.pic().acknowledge(3);
         },
         [](pc::Machine& mm) { (void)mm.pic().end_of_interrupt(); }, nullptr},
        {"with the critical-error byte set",
         [](Scenario&, pc::Machine& mm) {
             mm.memory().write8(pc::FarPtr{pc::dos_segment, pc::dosseg::critical_error}, 1);
         },
         [](pc::Machine& mm) {
             mm.memory().write8(pc::FarPtr{pc::dos_segment, pc::dosseg::critical_error}, 0);
         },
         nullptr},
        {"during print screen", [](Scenario&, pc::Machine& mm) { mm.memory().write8(pc::print_screen_status, 1); },
         [](pc::Machine& mm) { mm.memory().write8(pc::print_screen_status, 0); }, nullptr},
    };
    for (const auto& u : cases) {
        keys_.clear();
        run_unsafe(u);
        EXPECT_EQ(tones(), 6u) << u.what << ": the first request is dropped with the tune";
        ASSERT_EQ(tsr().popups.size(), 1u) << u.what << ": the second one is served";
        EXPECT_GE(tsr().popups[0].tick, 15u) << u.what;
        // A hot key whose request was dropped is swallowed just like one that was served.
        EXPECT_TRUE(keys_.empty()) << u.what;
    }
}

TEST_F(Activation, ThroughDosIdleDuringAConsoleRead) {
    boot();
    press_at(3, pc::alt('/'));
    press_at(8, pc::key(0x1E)); // a
    std::vector<std::uint8_t> chars;
    run_app(
        [&chars](pc::Machine& mm, const pc::ProgramStart&) {
            for (;;) {
                pc::Regs r;
                r.ax = 0x0800; // console input without echo: DOS waits with InDOS 1
                r = int21(mm, r);
                chars.push_back(r.al());
            }
            return 0;
        },
        12);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_NE(tsr().popups[0].flags & IN_IDLE, 0) << "started from INT 28h";
    EXPECT_EQ(tsr().popups[0].flags & IN_TIMER, 0);
    // The console read is still waiting when the key is pressed, so a pop-up by tick 4 shows that
    // it did not have to wait for the read to end at tick 8.
    EXPECT_LE(tsr().popups[0].tick, 4u);
    EXPECT_EQ(chars, (std::vector<std::uint8_t>{'a'}));
    EXPECT_EQ(tones(), 0u);
}

TEST_F(Activation, ARequestServedThroughIdleLeavesAFullAllowanceForTheNext) {
    boot();
    press_at(1, pc::alt('/'));  // pending through three unsafe ticks, then served in the console read
    press_at(9, pc::key(0x25)); // k ends the console read
    // The call runs from about tick 9 to 16, and a full allowance lasts until 18. If the three
    // ticks spent by the first request still counted, five would remain, and this one would be
    // dropped near 15.
    press_at(10, pc::alt('/')); // inside a seven-tick DOS call
    run_app(
        [](pc::Machine& mm, const pc::ProgramStart&) {
            mm.dos().set_call_ticks(0x30, 3);
            pc::Regs r;
            r.ax = 0x3000;
            (void)int21(mm, r);
            // The registers are cleared between calls so that results of the previous call are not
            // passed on as input.
            r = pc::Regs{};
            r.ax = 0x0800;
            (void)int21(mm, r);
            mm.dos().set_call_ticks(0x30, 7);
            r = pc::Regs{};
            r.ax = 0x3000;
            (void)int21(mm, r);
            for (;;) mm.idle();
            return 0;
        },
        24);
    ASSERT_EQ(tsr().popups.size(), 2u);
    EXPECT_NE(tsr().popups[0].flags & IN_IDLE, 0);
    EXPECT_NE(tsr().popups[1].flags & IN_TIMER, 0);
    // No earlier tick is possible, because the DOS call blocks the pop-up until it returns; the
    // timer then starts it, as the flag above shows.
    EXPECT_GE(tsr().popups[1].tick, 16u);
    EXPECT_EQ(tones(), 0u);
}

} // namespace
} // namespace kiv::test
