// Where the machine's time and input come from. The machine asks its source
// to move time on whenever it does work (a software interrupt, a port access)
// or has nothing to do (a wait loop); the source advances the clock, raising
// timer ticks, and hands the keyboard controller the keys that are due.
#pragma once

#include <cstdint>

namespace kiv::pc {

class Machine;

class EventSource {
public:
    virtual ~EventSource() = default;
    // `clocks` of work were done (timer clocks, 1193182 per second); when
    // `idle` is set the machine waits for the next tick or key instead.
    virtual void advance(Machine& machine, std::uint64_t clocks, bool idle) = 0;
};

// Thrown out of a wait when the event source ends the session (a test's
// script is used up, the session host shuts down). Machine::exec and the
// scenario runners catch it; programs must let it pass.
struct MachineHalt {};

} // namespace kiv::pc
