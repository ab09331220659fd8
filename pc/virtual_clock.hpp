// The deterministic event source of tests. Time moves only when the machine
// works or waits; scripted keys and actions happen at given times; a limit
// says how far time may go before the clock hands control back (by default
// it halts the machine, ending the run).
#pragma once

#include "pc/event_source.hpp"
#include "pc/keys.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>

namespace kiv::pc {

class VirtualClock : public EventSource {
public:
    using Action = std::function<void(Machine&)>;

    void advance(Machine& machine, std::uint64_t clocks, bool idle) override;

    // Schedules an action at timer clock `when` (keys are pressed by actions).
    void at(std::uint64_t when, Action action);
    void at_tick(std::uint64_t tick, Action action) { at(tick << 16, std::move(action)); }

    // How far time may run: beyond it the machine is handed to `on_limit`.
    void set_limit(std::uint64_t clocks) { limit_ = clocks; }
    void set_limit_ticks(std::uint64_t ticks) { limit_ = ticks << 16; }
    [[nodiscard]] std::uint64_t limit() const { return limit_; }
    void clear_limit() { limit_ = std::numeric_limits<std::uint64_t>::max(); }
    // Called when time would pass the limit. It may raise the limit and
    // return (the run goes on) or throw MachineHalt; when unset, the
    // machine halts. Without a limit, a long run of idle waits with nothing
    // scheduled halts too (a wait for a key that no script presses).
    void set_on_limit(Action action) { on_limit_ = std::move(action); }

    // Whether work (not only idle waits) stops at the limit. A runner whose
    // on_limit blocks the machine's thread wants that; one that halts wants
    // the limit to stop idle waits only, so no handler is cut off midway.
    void set_limit_applies_to_work(bool applies) { work_limited_ = applies; }

    [[nodiscard]] bool has_scheduled() const { return !actions_.empty(); }

private:
    void run_due(Machine& machine, std::uint64_t upto);
    void reach_limit(Machine& machine);

    std::multimap<std::uint64_t, Action> actions_;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
    Action on_limit_;
    int idle_run_ = 0;
    bool work_limited_ = true;
};

} // namespace kiv::pc
