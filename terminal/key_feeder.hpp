// Keys from the terminal into the machine's keyboard at the pace the PC
// takes them. A PC's keyboard buffer holds 15 keys and drops the rest with
// a beep, but text pasted into the user's terminal arrives in one burst:
// each key's make and break codes wait here until the buffer has room.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kiv::pc {
class Machine;
}

namespace kiv::session {

class KeyFeeder {
public:
    // `before_key` runs on the machine's thread before each key goes in.
    explicit KeyFeeder(std::function<void(pc::Machine&)> before_key) : before_key_(std::move(before_key)) {}

    // From the input thread: one key press's codes, in order.
    void add(std::vector<std::uint8_t> codes);
    // On the machine's thread: hands over what fits. Answers how soon it
    // wants to run again (zero: nothing waits).
    [[nodiscard]] std::chrono::steady_clock::duration pump(pc::Machine& machine);

private:
    std::function<void(pc::Machine&)> before_key_;
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> keys_;
};

// Keys a burst may put into the BIOS buffer before the program reads some.
inline constexpr int buffered_keys = 8;

} // namespace kiv::session
