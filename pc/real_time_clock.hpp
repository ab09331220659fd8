// The event source of a live session: time is the wall clock (timer ticks
// at 18.2 Hz as they really pass) and input is whatever another thread
// feeds in, the terminal's keys decoded into key presses. Waits sleep until
// the next tick or key; stop() ends the session by halting the machine.
#pragma once

#include "pc/event_source.hpp"
#include "pc/keys.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kiv::pc {

class RealTimeClock : public EventSource {
public:
    RealTimeClock();

    // Thread-safe: called by the session's input thread.
    void feed(KeyPress key);
    void feed_scan_code(std::uint8_t code); // a raw make or break code
    void stop();
    // Runs `action` on the machine's thread at its next wait or piece of
    // work, waking a wait (output from the pseudo-terminal to draw, say).
    void post(std::function<void(Machine&)> action);
    // Called on the machine's thread at every advance, before any wait (the
    // session draws its frames here). It answers how long a wait may last
    // at most; zero or less means "no limit of mine".
    using Hook = std::function<std::chrono::steady_clock::duration(Machine&, bool idle)>;
    void set_hook(Hook hook) { hook_ = std::move(hook); }
    // Whether, while the machine idles, nothing needs the timer's ticks
    // (no program hooks them): the machine then sleeps until input and
    // counts the ticks it slept through on waking, instead of waking for
    // each one.
    void set_tickless(std::function<bool(Machine&)> tickless) { tickless_ = std::move(tickless); }

    void advance(Machine& machine, std::uint64_t clocks, bool idle) override;

private:
    [[nodiscard]] std::uint64_t wall_clocks() const;

    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<KeyPress> keys_;
    std::deque<std::uint8_t> codes_;
    std::deque<std::function<void(Machine&)>> actions_;
    bool stop_ = false;
    Hook hook_;
    std::function<bool(Machine&)> tickless_;
};

} // namespace kiv::pc
