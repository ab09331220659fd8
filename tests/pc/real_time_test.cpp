// The live session's event source: wall-clock ticks and keys fed from another thread.
#include "pc/bios.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/real_time_clock.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kiv::pc {
namespace {

TEST(RealTime, FedKeysReachAWaitingRead) {
    Machine m;
    auto source = std::make_unique<RealTimeClock>();
    RealTimeClock* clock = source.get();
    m.set_event_source(std::move(source));
    EXPECT_EQ(m.virtual_clock(), nullptr);
    std::thread feeder([clock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock->feed(key(0x2D, alt_key));
    });
    Regs r;
    r.ax = 0x0000;
    m.interrupt(0x16, r); // waits, sleeping, until the key comes
    feeder.join();
    EXPECT_EQ(r.ax, 0x2D00);
}

TEST(RealTime, PostedActionsRunOnTheMachinesThreadAndWakeAWait) {
    Machine m;
    auto source = std::make_unique<RealTimeClock>();
    RealTimeClock* clock = source.get();
    m.set_event_source(std::move(source));
    std::thread poster([clock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The word goes straight into the BIOS buffer and no key is fed, so only the posted action
        // can end the wait below.
        clock->post([](Machine& mm) { (void)mm.bios().buffer_put(0x1C0D); });
    });
    Regs r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    poster.join();
    EXPECT_EQ(r.ax, 0x1C0D);
}

TEST(RealTime, TicksFollowTheWallClockAndStopHalts) {
    Machine m;
    auto source = std::make_unique<RealTimeClock>();
    RealTimeClock* clock = source.get();
    m.set_event_source(std::move(source));
    const auto t0 = std::chrono::steady_clock::now();
    std::thread stopper([clock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(130));
        clock->stop();
    });
    bool halted = false;
    try {
        Regs r;
        r.ax = 0x0000;
        m.interrupt(0x16, r); // no key ever comes
    } catch (const MachineHalt&) {
        halted = true;
    }
    stopper.join();
    EXPECT_TRUE(halted);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const std::uint32_t ticks = m.memory().read32((bios_segment << 4) + bda::tick_count);
    // About one tick per 55 ms of waiting; no tick runs ahead of the wall clock.
    EXPECT_GE(ticks, 1u);
    EXPECT_LE(ticks, static_cast<std::uint32_t>(ms / 54 + 1));
}

TEST(RealTime, ATicklessWaitCountsTheTicksItSleptThrough) {
    // Nobody counts the ticks: the idle machine sleeps until the posted
    // action, yet the BIOS's count comes out as the wall clock has it, and
    // the user timer interrupt (which a program would hook) ran far fewer
    // times than there were ticks.
    Machine m;
    auto source = std::make_unique<RealTimeClock>();
    RealTimeClock* clock = source.get();
    m.set_event_source(std::move(source));
    int user_ticks = 0;
    const FarPtr bios_user_timer = m.vector(0x1C);
    const FarPtr counter{0x9800, 0};
    m.set_handler(counter, [&](Machine&, Regs&) { ++user_ticks; });
    m.set_vector(0x1C, counter);
    clock->set_tickless([](Machine&) { return true; });
    const auto t0 = std::chrono::steady_clock::now();
    std::thread poster([clock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        clock->post([](Machine& mm) { (void)mm.bios().buffer_put(0x1C0D); });
    });
    Regs r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    poster.join();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    m.set_vector(0x1C, bios_user_timer);
    EXPECT_EQ(r.ax, 0x1C0D);
    const std::uint32_t ticks = m.memory().read32((bios_segment << 4) + bda::tick_count);
    EXPECT_GE(ticks, static_cast<std::uint32_t>(400 / 55 - 1)) << "the ticks slept through are counted";
    EXPECT_LE(ticks, static_cast<std::uint32_t>(ms / 54 + 1)) << "and none ahead of the wall clock";
    EXPECT_LT(user_ticks, static_cast<int>(ticks)) << "the machine did not wake for each tick";
}

} // namespace
} // namespace kiv::pc
