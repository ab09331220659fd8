// Wall-clock time and fed input for a live session.
#include "pc/real_time_clock.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"

#include <algorithm>

namespace kiv::pc {

namespace {
// The BIOS's tick count wraps at midnight.
constexpr std::uint64_t ticks_per_day = 0x1800B0;
} // namespace

// Drives the machine from the host's steady clock, counted from construction, and from input
// queued under a mutex. The feeding methods append and wake the condition variable; advance may
// sleep on it, then empties the queues, moves the machine's clock and applies the input on its own
// thread.
RealTimeClock::RealTimeClock() : start_(std::chrono::steady_clock::now()) {}

std::uint64_t RealTimeClock::wall_clocks() const {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    return static_cast<std::uint64_t>(ns) / 1000 * timer_hz / 1000000;
}

void RealTimeClock::feed(KeyPress key) {
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(key);
    }
    cv_.notify_all();
}

void RealTimeClock::feed_scan_code(std::uint8_t code) {
    {
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
    }
    cv_.notify_all();
}

void RealTimeClock::post(std::function<void(Machine&)> action) {
    {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    cv_.notify_all();
}

void RealTimeClock::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

void RealTimeClock::advance(Machine& machine, std::uint64_t, bool idle) {
    const auto limit = hook_ ? hook_(machine, idle) : std::chrono::steady_clock::duration::zero();
    const bool tickless = idle && tickless_ && tickless_(machine);
    std::unique_lock lock(mutex_);
    // A wait shorter than the system's timer slack would sleep far longer
    // than asked (keys on their way through the keyboard ask for 1 us):
    // such a wait is no wait.
    const bool brief = limit > limit.zero() && limit < std::chrono::microseconds(100);
    if (idle && !brief && keys_.empty() && codes_.empty() && actions_.empty() && !stop_) {
        // Sleep until the next tick is due (or, with no one counting them,
        // a while) or input arrives.
        const std::uint64_t next_tick = ((machine.now() >> 16) + 1) << 16;
        auto due = tickless ? std::chrono::steady_clock::now() + std::chrono::seconds(5)
                            : start_ + std::chrono::microseconds(next_tick * 1000000 / timer_hz);
        if (limit > limit.zero()) due = std::min(due, std::chrono::steady_clock::now() + limit);
        cv_.wait_until(lock, due, [this] { return !keys_.empty() || !codes_.empty() || !actions_.empty() || stop_; });
    }
    if (stop_) throw MachineHalt{};
    std::deque<KeyPress> keys;
    std::deque<std::uint8_t> codes;
    std::deque<std::function<void(Machine&)>> actions;
    keys.swap(keys_);
    codes.swap(codes_);
    actions.swap(actions_);
    lock.unlock();
    const std::uint64_t wall = wall_clocks();
    if (tickless && (wall >> 16) > (machine.now() >> 16) + 1) {
        // The ticks slept through go onto the BIOS's count at once; the
        // last one comes as an interrupt.
        const std::uint64_t missed = (wall >> 16) - (machine.now() >> 16) - 1;
        const std::uint32_t at = (std::uint32_t{bios_segment} << 4) + bda::tick_count;
        std::uint64_t count = machine.memory().read32(at) + missed;
        if (count >= ticks_per_day) {
            count %= ticks_per_day;
            machine.memory().write8((std::uint32_t{bios_segment} << 4) + bda::midnight, 1);
        }
        machine.memory().write32(at, static_cast<std::uint32_t>(count));
    }
    machine.set_time(wall);
    for (std::uint8_t c : codes) {
        if (c & 0x80) machine.keyboard().release(static_cast<std::uint8_t>(c & 0x7F));
        else machine.keyboard().make(c);
    }
    for (const KeyPress& k : keys) machine.keyboard().press(k);
    for (auto& action : actions) action(machine);
}

} // namespace kiv::pc
