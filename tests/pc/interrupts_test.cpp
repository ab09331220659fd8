// Vectors, handlers at far addresses, hooking and chaining by a resident
// program, the interrupt controller, the timer and the speaker.
#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kiv::pc {
namespace {

// Asks DOS (AH=35h, result in ES:BX) and not the machine, so the request itself passes through any
// INT 21h hook in place.
FarPtr get_vector(Machine& m, std::uint8_t n) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x3500 | n);
    m.interrupt(0x21, r);
    return FarPtr{r.es, r.bx};
}

// Sets a vector through AH=25h with the address in DS:DX, the way a real resident program does it.
void put_vector(Machine& m, std::uint8_t n, FarPtr at) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x2500 | n);
    r.ds = at.segment;
    r.dx = at.offset;
    m.interrupt(0x21, r);
}

// Hooks INT 08h, 09h, 16h, 21h and 28h with handlers inside its own block,
// counts what passes and chains on; goes resident.
class Hooker : public Program {
public:
    static constexpr std::array<std::uint8_t, 5> vectors = {0x08, 0x09, 0x16, 0x21, 0x28};
    std::array<FarPtr, 5> prev{};
    std::array<FarPtr, 5> mine{};
    std::array<int, 5> calls{};
    // -1 until the first INT 28h arrives, so a hook that did not run cannot pass for an InDOS
    // value.
    int indos_in_idle = -1;
    std::uint16_t psp = 0;
    std::uint16_t env = 0;

    [[nodiscard]] std::uint16_t paragraphs() const override { return 0x100; }
    int main(Machine& m, const ProgramStart& start) override {
        psp = start.psp;
        env = start.environment;
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            prev[i] = get_vector(m, vectors[i]);
            mine[i] = start.code(static_cast<std::uint16_t>(i));
            m.set_handler(mine[i], [this, i](Machine& mm, Regs& r) {
                ++calls[i];
                if (vectors[i] == 0x28) indos_in_idle = mm.dos().indos();
                mm.call_interrupt_handler(prev[i], r);
            });
            put_vector(m, vectors[i], mine[i]);
        }
        Regs r;
        r.ax = 0x3100;
        r.dx = 0x20; // keep 512 bytes
        m.interrupt(0x21, r);
        return 1; // not reached
    }
    // Unhooks if every vector is still ours; true when it did.
    bool unhook(Machine& m) {
        for (std::size_t i = 0; i < vectors.size(); ++i)
            if (get_vector(m, vectors[i]) != mine[i]) return false;
        for (std::size_t i = 0; i < vectors.size(); ++i) put_vector(m, vectors[i], prev[i]);
        return true;
    }
};

TEST(Interrupts, ResidentHooksChainAndUnhook) {
    test::Scenario sc;
    Machine& m = sc.machine();
    auto hooker = std::make_shared<Hooker>();
    std::weak_ptr<Hooker> alive = hooker;
    ASSERT_EQ(test::run_program(m, hooker), 0);
    Hooker& h = *hooker;
    hooker.reset();
    ASSERT_FALSE(alive.expired()) << "a resident program's object stays";
    ASSERT_NE(m.resident(h.psp), nullptr);
    EXPECT_EQ(m.dos().last_return_code(), 0);

    // The application reads keys through DOS: every hook sees traffic.
    auto app = std::make_shared<test::KeyLoggerApp>(test::ReadKeys::dos_read);
    sc.start(app);
    sc.advance(5);
    sc.type("ok");
    sc.press(key(scan::esc));
    EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{'o', 'k', 0x1B}));
    ASSERT_TRUE(sc.finished());
    for (std::size_t i = 0; i < Hooker::vectors.size(); ++i)
        EXPECT_GT(h.calls[i], 0) << "INT " << std::hex << int{Hooker::vectors[i]};
    EXPECT_EQ(h.indos_in_idle, 1) << "DOS issues INT 28h from inside its console wait";
    // Chaining kept the BIOS working: the tick count advanced with the ticks.
    EXPECT_GE(m.memory().read32((bios_segment << 4) + bda::tick_count), 7u);

    // Someone hooks INT 21h after it: it must not unhook.
    const FarPtr later{0x9000, 0x0010};
    const FarPtr prev21 = get_vector(m, 0x21);
    m.set_handler(later, [prev21](Machine& mm, Regs& r) { mm.call_interrupt_handler(prev21, r); });
    put_vector(m, 0x21, later);
    EXPECT_FALSE(h.unhook(m));
    put_vector(m, 0x21, prev21);
    ASSERT_TRUE(h.unhook(m));
    for (std::size_t i = 0; i < Hooker::vectors.size(); ++i) EXPECT_EQ(m.vector(Hooker::vectors[i]), h.prev[i]);

    // Freeing the environment and the block ends the program's life.
    Regs r;
    r.ax = 0x4900;
    r.es = h.env;
    m.interrupt(0x21, r);
    EXPECT_FALSE(r.cf);
    const FarPtr first_handler = h.mine[0];
    const std::uint16_t psp = h.psp;
    r.ax = 0x4900;
    r.es = psp;
    m.interrupt(0x21, r);
    EXPECT_FALSE(r.cf);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(m.resident(psp), nullptr);
    EXPECT_FALSE(m.has_handler(first_handler));
    EXPECT_TRUE(m.faults().empty());
}

// A vector to an address without a handler is recorded as a fault naming segment:offset; the call
// still returns to the test.
TEST(Interrupts, CallingAnAddressWithoutHandlerIsAFault) {
    Machine m;
    m.set_vector(0x60, FarPtr{0x1234, 0x5678});
    Regs r;
    m.interrupt(0x60, r);
    ASSERT_EQ(m.faults().size(), 1u);
    EXPECT_NE(m.faults()[0].find("1234:5678"), std::string::npos);
}

TEST(Interrupts, InterruptClearsIfAndIretRestoresIt) {
    Machine m;
    // Starts true, so the false expected below also proves that the handler ran.
    bool seen_if = true;
    const FarPtr at{0x9000, 0};
    m.set_handler(at, [&seen_if](Machine& mm, Regs& r) {
        seen_if = mm.interrupts_enabled();
        // Carry set by a handler must reach the caller even though IF is put back to its earlier
        // state.
        r.cf = true;
    });
    m.set_vector(0x61, at);
    Regs r;
    m.sti();
    m.interrupt(0x61, r);
    EXPECT_FALSE(seen_if);
    EXPECT_TRUE(m.interrupts_enabled());
    EXPECT_TRUE(r.cf);
}

// A hook that chains on the caller's registers (as PUSHF / CALL FAR does)
// gives the previous handler a frame of its own: its IRET restores the
// hook's flag, and the hook's own IRET still gives the caller the caller's.
TEST(Interrupts, ChainingKeepsEachFramesInterruptFlag) {
    for (const bool caller_if : {true, false}) {
        SCOPED_TRACE(caller_if ? "caller with IF set" : "caller with IF clear");
        Machine m;
        const FarPtr prev_at{0x9000, 0x10};
        const FarPtr hook_at{0x9000, 0x20};
        std::vector<bool> prev_entry;
        std::vector<bool> after_chain;
        m.set_handler(prev_at, [&prev_entry](Machine& mm, Regs&) {
            prev_entry.push_back(mm.interrupts_enabled());
            mm.sti(); // a BIOS handler that waits with interrupts on
        });
        m.set_vector(0x61, prev_at);
        const FarPtr prev = m.vector(0x61);
        m.set_handler(hook_at, [&after_chain, prev](Machine& mm, Regs& r) {
            mm.sti();
            mm.call_interrupt_handler(prev, r);
            after_chain.push_back(mm.interrupts_enabled());
            mm.cli(); // chained again with interrupts off, as a keyboard hook does
            mm.call_interrupt_handler(prev, r);
            after_chain.push_back(mm.interrupts_enabled());
        });
        m.set_vector(0x61, hook_at);
        if (caller_if) m.sti();
        else m.cli();
        Regs r;
        m.interrupt(0x61, r);
        EXPECT_EQ(m.interrupts_enabled(), caller_if);
        EXPECT_EQ(prev_entry, (std::vector<bool>{false, false})) << "INT clears IF on entry";
        EXPECT_EQ(after_chain, (std::vector<bool>{true, false})) << "the hook's own IF after each chain";
    }
}

TEST(Interrupts, IrqsWaitForIfAndForTheEndOfInterrupt) {
    Machine m;
    int ticks = 0;
    const FarPtr at{0x9000, 0};
    // A timer handler that does not send the end-of-interrupt.
    m.set_handler(at, [&ticks](Machine&, Regs&) { ++ticks; });
    m.set_vector(0x08, at);
    m.cli();
    // Moves the clock on far enough for one timer interrupt, which stays pending while IF is
    // clear.
    m.set_time(m.now() + 0x10000);
    m.poll();
    EXPECT_EQ(ticks, 0) << "IF clear: nothing taken";
    m.sti();
    m.poll();
    EXPECT_EQ(ticks, 1);
    m.set_time(m.now() + 0x10000);
    m.poll();
    EXPECT_EQ(ticks, 1) << "IRQ 0 still in service";
    // 0Bh makes the next read of port 20h return the in-service register; bit 0 stands for IRQ 0.
    m.out(0x20, 0x0B);
    EXPECT_EQ(m.in(0x20), 0x01) << "in-service register read";
    // 20h is the end-of-interrupt command. It clears the in-service bit, and the tick held back
    // meanwhile is taken at the next poll.
    m.out(0x20, 0x20);
    EXPECT_EQ(m.in(0x20), 0x00);
    m.poll();
    EXPECT_EQ(ticks, 2);
}

TEST(Interrupts, SlowCallsKeepTakingTicks) {
    test::Scenario sc;
    Machine& m = sc.machine();
    m.bios().set_disk_busy_ticks(6);
    const std::uint32_t before = m.memory().read32((bios_segment << 4) + bda::tick_count);
    m.cli();
    Regs r;
    r.ax = 0x0201;
    m.interrupt(0x13, r);
    const std::uint32_t after = m.memory().read32((bios_segment << 4) + bda::tick_count);
    EXPECT_GE(after - before, 6u);
    EXPECT_FALSE(m.interrupts_enabled()) << "the caller's IF is back";

    // A DOS call told to last 4 ticks, with a key arriving meanwhile.
    m.sti();
    m.dos().set_call_ticks(0x3D, 4);
    m.keyboard().press(key(0x1E));
    r = Regs{};
    r.ax = 0x3D00;
    m.memory().write_string(FarPtr{0x9000, 0}, "C:\\NO\\SUCH\\FILE");
    r.ds = 0x9000;
    r.dx = 0;
    m.interrupt(0x21, r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(m.bios().buffer_count(), 1);
    EXPECT_GE(m.memory().read32((bios_segment << 4) + bda::tick_count) - after, 4u);
}

TEST(Interrupts, SpeakerTonesAreRecorded) {
    Machine m;
    m.out(0x43, 0xB6);
    const std::uint16_t divisor = 1331000 / 2000;
    m.out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    m.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
    const std::uint8_t b = m.in(0x61);
    m.out(0x61, static_cast<std::uint8_t>(b | 3));
    m.spend(5000);
    m.out(0x61, b);
    ASSERT_EQ(m.timer().tones().size(), 1u);
    const Tone& t = m.timer().tones()[0];
    EXPECT_EQ(t.frequency, timer_hz / divisor);
    EXPECT_GE(t.end - t.start, 5000u);
}

TEST(Interrupts, RetraceBitFollowsTime) {
    Machine m;
    bool seen_set = false, seen_clear = false, seen_vertical = false;
    // The loop does nothing but read the port, so the reads themselves must move time on. The
    // bound ends the test if a bit stays stuck.
    for (int i = 0; i < 40000 && !(seen_set && seen_clear && seen_vertical); ++i) {
        const std::uint8_t s = m.in(0x3DA);
        (s & 1 ? seen_set : seen_clear) = true;
        // Bit 3 marks vertical retrace. Bit 0, above, is also set outside the visible part of each
        // line.
        if (s & 8) seen_vertical = true;
    }
    EXPECT_TRUE(seen_set);
    EXPECT_TRUE(seen_clear);
    EXPECT_TRUE(seen_vertical);
}

TEST(Interrupts, UserTickHookRunsEveryTick) {
    test::Scenario sc;
    Machine& m = sc.machine();
    int n = 0;
    const FarPtr at{0x9000, 0x40};
    const FarPtr prev = m.vector(0x1C);
    m.set_handler(at, [&n, prev](Machine& mm, Regs& r) {
        ++n;
        // INT 1Ch is called from the BIOS timer handler; passing the call on keeps any earlier
        // user of the vector running.
        mm.call_interrupt_handler(prev, r);
    });
    m.set_vector(0x1C, at);
    sc.advance(10);
    // Exactly ten: a hook called twice in a tick or skipped once would both show.
    EXPECT_EQ(n, 10);
}

} // namespace
} // namespace kiv::pc

namespace kiv::pc {
namespace {

TEST(TickDemand, TicksAreNeededUnlessEveryHookOnTheChainDeclinesThem) {
    // Two hooks on INT 08h above the BIOS's handler: `upper` chains to
    // `lower`, `lower` to the BIOS. Each case sets what they declare.
    struct Case {
        const char* what;
        int upper; // -1 no declaration, 0 declines, 1 needs the tick
        int lower;
        bool lower_removed;
        bool needed;
    };
    const Case cases[] = {
        {"both decline", 0, 0, false, false},
        {"the upper one needs the tick", 1, 0, false, true},
        {"the lower one needs the tick", 0, 1, false, true},
        {"the upper one declares nothing", -1, 0, false, true},
        {"the lower one declares nothing", 0, -1, false, true},
        {"the lower handler is gone (and its declaration with it)", 0, 0, true, true},
    };
    for (const auto& c : cases) {
        Machine m;
        const FarPtr bios = m.vector(0x08);
        EXPECT_FALSE(m.ticks_needed(0x08, bios)) << "the BIOS's own handler alone";
        const FarPtr upper{0x9800, 0}, lower{0x9810, 0};
        m.set_handler(upper, [](Machine&, Regs&) {});
        m.set_handler(lower, [](Machine&, Regs&) {});
        if (c.upper >= 0) m.set_tick_demand(upper, {[&c] { return c.upper == 1; }, [lower] { return lower; }});
        if (c.lower >= 0) m.set_tick_demand(lower, {[&c] { return c.lower == 1; }, [bios] { return bios; }});
        if (c.lower_removed) m.remove_handler(lower);
        m.set_vector(0x08, upper);
        EXPECT_EQ(m.ticks_needed(0x08, bios), c.needed) << c.what;
        // Replacing a handler drops its declaration.
        m.set_handler(upper, [](Machine&, Regs&) {});
        EXPECT_TRUE(m.ticks_needed(0x08, bios)) << c.what << ", upper handler replaced";
    }
}

TEST(TickDemand, AChainThatLoopsNeedsTheTicks) {
    Machine m;
    const FarPtr bios = m.vector(0x08);
    const FarPtr a{0x9800, 0}, b{0x9810, 0};
    m.set_handler(a, [](Machine&, Regs&) {});
    m.set_handler(b, [](Machine&, Regs&) {});
    m.set_tick_demand(a, {[] { return false; }, [b] { return b; }});
    m.set_tick_demand(b, {[] { return false; }, [a] { return a; }});
    m.set_vector(0x08, a);
    EXPECT_TRUE(m.ticks_needed(0x08, bios));
}

} // namespace
} // namespace kiv::pc
