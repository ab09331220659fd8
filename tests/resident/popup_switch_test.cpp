// The pop-up switch: the pop-up runs in the resident program's context, and
// afterwards the application finds its PSP, DTA, vectors, Ctrl-Break state,
// extended error and DOS's stack area exactly as it left them. Ctrl-C,
// Ctrl-Break and critical errors during the pop-up reach nothing of the
// application's.
#include "scenario.hpp"

#include "pc/dos.hpp"
#include "pc/keys.hpp"
#include "pc/layout.hpp"

#include <array>

namespace kiv::test {
namespace {

struct AppState {
    std::uint16_t psp = 0;
    pc::FarPtr dta{};
    std::array<pc::FarPtr, 5> vectors{}; // 1Bh 1Ch 23h 24h 09h
    std::uint8_t break_state = 0;
    std::array<std::uint16_t, 4> ext_error{}; // AX BX CX of 59h and the error class in BH
    std::array<std::uint8_t, 128> dos_stack{};
    friend bool operator==(const AppState&, const AppState&) = default;
};

AppState capture(pc::Machine& m, pc::FarPtr dos_stack) {
    AppState s;
    pc::Regs r;
    r.ax = 0x5900;
    r.bx = 0;
    r = int21(m, r); // first, before anything else sets a new error
    s.ext_error = {r.ax, r.bx, r.cx, static_cast<std::uint16_t>(r.bh())};
    r = pc::Regs{};
    r.ax = 0x5100;
    s.psp = int21(m, r).bx;
    r = pc::Regs{};
    r.ax = 0x2F00;
    r = int21(m, r);
    s.dta = pc::FarPtr{r.es, r.bx};
    const std::uint8_t v[] = {0x1B, 0x1C, 0x23, 0x24, 0x09};
    for (std::size_t i = 0; i < 5; ++i) s.vectors[i] = get_vector(m, v[i]);
    r = pc::Regs{};
    r.ax = 0x3300;
    s.break_state = int21(m, r).dl();
    for (std::uint16_t i = 0; i < 128; ++i) s.dos_stack[i] = m.memory().read8(dos_stack.plus(i));
    return s;
}

class PopupSwitch : public Scenario {};

TEST_F(PopupSwitch, LeavesTheApplicationsStateExactlyAsItWas) {
    boot();
    const auto& rec = tsr().kernel().record();
    const pc::FarPtr dos_stack{rec.indos_flag.segment, static_cast<std::uint16_t>(rec.internal_stack_top - 128)};
    int app_break_calls = 0, app_ctrl_c_calls = 0, app_critical_calls = 0, app_keyboard_calls_in_popup = 0;
    pc::Regs failed_in_popup;

    tsr().set_action([&](TestResident& t, std::uint16_t) {
        auto& mm = t.machine();
        // Disturb everything the switch must put back.
        for (std::uint16_t i = 0; i < 128; ++i) mm.memory().write8(dos_stack.plus(i), 0xEE);
        pc::Regs r;
        r.ax = 0x1A00;
        r.ds = t.start().psp;
        r.dx = 0x0600;
        (void)int21(mm, r);
        // A drive that is not ready: the call fails, nobody is asked.
        mm.memory().write_string(pc::FarPtr{t.start().psp, 0x0700}, "A:\\HELP.KIV");
        r = pc::Regs{};
        r.ax = 0x3D00;
        r.ds = t.start().psp;
        r.dx = 0x0700;
        failed_in_popup = int21(mm, r);
        // Ctrl-C is removed from the keys; Ctrl-Break arrives as code 3.
        for (int i = 0; i < 2; ++i) t.popup_keys.push_back(t.screen().get_key());
    });
    press_at(4, pc::alt('/'));
    press_at(6, pc::ctrl('c'));
    press_at(7, pc::KeyPress{pc::scan::scroll_lock, pc::ctrl_key}); // Ctrl-Break
    press_at(8, pc::key(0x2C));                                     // z
    press_at(11, pc::key(0x12));                                    // e: the application looks again

    AppState before, after;
    std::uint16_t app_psp = 0;
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart& s) {
            app_psp = s.psp;
            mm.set_handler(s.code(0), [&](pc::Machine&, pc::Regs&) { ++app_break_calls; });
            mm.set_handler(s.code(1), [](pc::Machine&, pc::Regs&) {});
            mm.set_handler(s.code(2), [&](pc::Machine&, pc::Regs&) { ++app_ctrl_c_calls; });
            mm.set_handler(s.code(3), [&](pc::Machine&, pc::Regs& r) {
                ++app_critical_calls;
                r.set_al(3);
            });
            // A keyboard hook of the application's, in front of the kernel's:
            // the pop-up's keys must pass it by.
            const pc::FarPtr kernel_int09 = get_vector(mm, 0x09);
            mm.set_handler(s.code(4), [&, kernel_int09](pc::Machine& m2, pc::Regs& r) {
                if ((tsr().kernel().record().kernel_flags & kernel_flags::ACTIVE) != 0) ++app_keyboard_calls_in_popup;
                const bool frame_if = r.if_;
                m2.call_interrupt_handler(kernel_int09, r);
                r.if_ = frame_if;
            });
            const std::uint8_t v[] = {0x1B, 0x1C, 0x23, 0x24, 0x09};
            for (std::uint16_t i = 0; i < 5; ++i) {
                pc::Regs r;
                r.ax = static_cast<std::uint16_t>(0x2500 | v[i]);
                r.ds = s.code(i).segment;
                r.dx = s.code(i).offset;
                (void)int21(mm, r);
            }
            pc::Regs r;
            r.ax = 0x1A00;
            r.ds = s.psp;
            r.dx = 0x0200;
            (void)int21(mm, r);
            r = pc::Regs{};
            r.ax = 0x3301;
            r.dx = 0x0001;
            (void)int21(mm, r);
            for (std::uint16_t i = 0; i < 128; ++i)
                mm.memory().write8(dos_stack.plus(i), static_cast<std::uint8_t>(i ^ 0x5A));
            // Leave an extended error behind: a file that does not exist.
            mm.memory().write_string(pc::FarPtr{s.psp, 0x0300}, "C:\\NO\\SUCH\\FILE.XYZ");
            r = pc::Regs{};
            r.ax = 0x3D00;
            r.ds = s.psp;
            r.dx = 0x0300;
            r = int21(mm, r);
            EXPECT_TRUE(r.cf);
            before = capture(mm, dos_stack);
            for (;;) {
                pc::Regs k;
                k = int16(mm, k);
                keys_.push_back(KeyArrival{mm.ticks(), k.ax});
                if ((k.ax & 0xFF) == 'e') after = capture(mm, dos_stack);
            }
            return 0;
        },
        14);

    ASSERT_EQ(tsr().popups.size(), 1u);
    const auto& p = tsr().popups[0];
    // Inside: the resident program's own context.
    EXPECT_EQ(p.psp, tsr().start().psp);
    EXPECT_EQ(p.dta, rec.own_dta);
    EXPECT_EQ(p.int1b, tsr().kernel().empty_handler());
    EXPECT_EQ(p.int1c, tsr().kernel().empty_handler());
    EXPECT_EQ(p.int23, tsr().kernel().empty_handler());
    EXPECT_EQ(p.int24, tsr().kernel().popup_critical_handler());
    EXPECT_EQ(p.int09, tsr().kernel().hook_address(0x09));
    EXPECT_EQ(p.break_state, 0);
    EXPECT_TRUE(failed_in_popup.cf) << "the critical error failed the call";
    EXPECT_EQ(tsr().popup_keys, (std::vector<std::uint8_t>{3, 'z'}));

    // Outside: nothing of the application's was reached or changed.
    EXPECT_EQ(app_break_calls, 0);
    EXPECT_EQ(app_ctrl_c_calls, 0);
    EXPECT_EQ(app_critical_calls, 0) << "no prompt over the pop-up";
    EXPECT_EQ(app_keyboard_calls_in_popup, 0) << "keys of the pop-up went past the application's hook";
    EXPECT_EQ(before.vectors[4], (pc::FarPtr{app_psp, 0x0110}));
    EXPECT_EQ(before.psp, app_psp);
    EXPECT_EQ(before.break_state, 1);
    EXPECT_EQ(before.ext_error[0], pc::dos_error::path_not_found);
    EXPECT_EQ(after.psp, before.psp);
    EXPECT_EQ(after.dta, before.dta);
    EXPECT_EQ(after.vectors, before.vectors);
    EXPECT_EQ(after.break_state, before.break_state);
    EXPECT_EQ(after.ext_error, before.ext_error);
    EXPECT_EQ(after.dos_stack, before.dos_stack);
    ASSERT_EQ(keys_.size(), 1u);
    EXPECT_EQ(keys_[0].word & 0xFF, 'e');
}

TEST_F(PopupSwitch, OnDosTwoACriticalErrorIsIgnored) {
    pc::MachineConfig mc;
    mc.dos_major = 2;
    mc.dos_minor = 11;
    boot(as_built_kivtop(), mc);
    EXPECT_EQ(tsr().kernel().record().kernel_flags & kernel_flags::DOS3, 0);
    pc::Regs answer;
    tsr().set_action([&](TestResident& t, std::uint16_t) {
        pc::Regs r;
        r.ax = 0x2400;
        r.di = 0x0002; // drive not ready
        t.machine().interrupt(0x24, r);
        answer = r;
    });
    press_at(3, pc::alt('/'));
    run_key_reader(8);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_EQ(answer.al(), 0);
    EXPECT_EQ(tsr().kernel().record().critical_error_code, 2);
    EXPECT_EQ(tsr().popups[0].psp, tsr().start().psp) << "the PSP switch works on DOS 2 too";
}

TEST_F(PopupSwitch, TheDosTwoPspSwitchInsideDosRaisesTheCriticalByteAroundIt) {
    struct Case {
        std::uint8_t dos_major;
        std::uint8_t expected; // critical-error byte seen by functions 50h and 51h
    };
    for (const Case c : {Case{2, 0xFF}, Case{3, 0x00}}) {
        pc::MachineConfig mc;
        mc.dos_major = c.dos_major;
        boot(as_built_kivtop(), mc);
        const pc::FarPtr critical = tsr().kernel().record().critical_flag;
        std::vector<std::uint8_t> seen;
        seen.reserve(16);
        press_at(3, pc::alt('/'));
        press_at(6, pc::key(0x1E));
        run_app(
            [&](pc::Machine& mm, const pc::ProgramStart& s) {
                chain_vector(mm, 0x21, s.code(0), [&](pc::Machine& m2, pc::Regs& r) {
                    if (r.ah() == 0x50 || r.ah() == 0x51) seen.push_back(m2.memory().read8(critical));
                });
                seen.clear();
                pc::Regs r;
                r.ax = 0x0800; // inside DOS: the pop-up comes through INT 28h with InDOS 1
                (void)int21(mm, r);
                for (;;) mm.idle();
                return 0;
            },
            9);
        ASSERT_EQ(tsr().popups.size(), 1u) << "DOS " << int{c.dos_major};
        EXPECT_NE(tsr().popups[0].flags & kernel_flags::IN_IDLE, 0);
        // The kernel's get and set, the pop-up routine's own get (untouched),
        // and the kernel's set back.
        EXPECT_EQ(seen, (std::vector<std::uint8_t>{c.expected, c.expected, 0, c.expected}))
            << "DOS " << int{c.dos_major};
        EXPECT_EQ(m().memory().read8(critical), 0);
    }
}

} // namespace
} // namespace kiv::test
