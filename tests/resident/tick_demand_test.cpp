// What the kernel tells the machine about its timer hook, tick by tick: it
// has work while a pop-up waits for DOS and while a paste runs, none
// otherwise (a live session then sleeps through the ticks).
#include "scenario.hpp"

#include "pc/dos.hpp"
#include "resident/key_codes.hpp"
#include "tests/support/scenario.hpp"

#include <vector>

namespace kiv::test {
namespace {

class TickDemand : public Scenario {};

TEST_F(TickDemand, NeededWhileAPopupWaitsForDosAndWhileAPasteRuns) {
    ConfigBlock c = as_built_kivtop();
    c.paste_method = 0;
    c.paste_speed = 1;
    boot(c);
    const pc::FarPtr bios_timer = tsr().kernel().record().prev_int08;
    ASSERT_EQ(m().vector(0x08), tsr().kernel().hook_address(0x08)) << "the walk starts at the kernel's hook";
    tsr().set_action([](TestResident& t, std::uint16_t) {
        if (t.popups.size() == 1) t.paste("hello");
    });
    constexpr std::uint64_t last = 30;
    std::vector<int> needed(last + 1, -1);
    for (std::uint64_t t = 1; t <= last; ++t) {
        at_tick(t,
                [&needed, t, bios_timer](pc::Machine& mm) { needed[t] = mm.ticks_needed(0x08, bios_timer) ? 1 : 0; });
    }
    constexpr std::uint64_t hot_key = 4;
    press_at(hot_key, pc::alt('/'));
    run_app(
        [this](pc::Machine& mm, const pc::ProgramStart&) {
            // In DOS until tick 10: the hot key's pop-up waits.
            mm.dos().set_call_ticks(0x30, 10);
            pc::Regs r;
            r.ax = 0x3000;
            mm.interrupt(0x21, r);
            for (;;) {
                const std::uint16_t word = pc::test::read_key_word(mm, pc::test::ReadKeys::bios_read);
                keys_.push_back(KeyArrival{mm.ticks(), word});
            }
            return 0;
        },
        last + 1);
    ASSERT_EQ(tsr().popups.size(), 1u);
    ASSERT_EQ(keys_.size(), 5u) << "the paste arrived";
    const std::uint64_t popup = tsr().popups[0].tick, pasted = keys_.back().tick;
    ASSERT_GT(popup, hot_key + 2) << "the pop-up had to wait";
    ASSERT_LT(pasted + 2, last);
    for (std::uint64_t t = 1; t <= last; ++t) {
        // At the edges (the tick the key, the pop-up or the last character
        // came) either answer is right.
        if (t == hot_key || t == hot_key + 1 || t == popup || t == pasted || t == pasted + 1) continue;
        const bool busy = t > hot_key && t < pasted;
        EXPECT_EQ(needed[t], busy ? 1 : 0)
            << "tick " << t << " (hot key " << hot_key << ", pop-up " << popup << ", last character " << pasted << ")";
    }
    EXPECT_FALSE(m().ticks_needed(0x08, bios_timer));
}

} // namespace
} // namespace kiv::test
