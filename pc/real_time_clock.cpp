// Wall-clock time and fed input for a live session.
#include "pc/real_time_clock.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"

#include <algorithm>

namespace kiv::pc {

RealTimeClock::RealTimeClock() : start_(std::chrono::steady_clock::now()) {}

std::uint64_t RealTimeClock::wall_clocks() const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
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
    std::unique_lock lock(mutex_);
    if (idle && keys_.empty() && codes_.empty() && actions_.empty() && !stop_) {
        // Sleep until the next tick is due or input arrives.
        const std::uint64_t next_tick = ((machine.now() >> 16) + 1) << 16;
        auto due = start_ + std::chrono::microseconds(next_tick * 1000000 / timer_hz);
        if (limit > limit.zero()) due = std::min(due, std::chrono::steady_clock::now() + limit);
        cv_.wait_until(lock, due,
                       [this] { return !keys_.empty() || !codes_.empty() || !actions_.empty() || stop_; });
    }
    if (stop_) throw MachineHalt{};
    std::deque<KeyPress> keys;
    std::deque<std::uint8_t> codes;
    std::deque<std::function<void(Machine&)>> actions;
    keys.swap(keys_);
    codes.swap(codes_);
    actions.swap(actions_);
    lock.unlock();
    machine.set_time(wall_clocks());
    for (std::uint8_t c : codes) {
        if (c & 0x80) machine.keyboard().release(static_cast<std::uint8_t>(c & 0x7F));
        else machine.keyboard().make(c);
    }
    for (const KeyPress& k : keys) machine.keyboard().press(k);
    for (auto& action : actions) action(machine);
}

} // namespace kiv::pc
