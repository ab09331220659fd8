// Deterministic time: an idle wait jumps to the next tick or scheduled
// action, work moves the clock by its cost, and the limit hands control
// back before time passes it.
#include "pc/virtual_clock.hpp"

#include "pc/machine.hpp"

namespace kiv::pc {

namespace {
// Idle waits in a row, with nothing scheduled and no limit, before the clock
// gives up: a program waiting for a key no script will press (about 15
// virtual minutes).
constexpr int idle_give_up = 16384;
} // namespace

void VirtualClock::at(std::uint64_t when, Action action) {
    actions_.emplace(when, std::move(action));
}

void VirtualClock::run_due(Machine& machine, std::uint64_t upto) {
    while (!actions_.empty() && actions_.begin()->first <= upto) {
        auto node = actions_.extract(actions_.begin());
        machine.set_time(node.key());
        node.mapped()(machine);
    }
}

void VirtualClock::reach_limit(Machine& machine) {
    if (!on_limit_) throw MachineHalt{};
    const std::uint64_t before = limit_;
    on_limit_(machine);
    if (limit_ <= before && limit_ <= machine.now()) throw MachineHalt{};
}

void VirtualClock::advance(Machine& machine, std::uint64_t clocks, bool idle) {
    std::uint64_t target;
    if (idle) {
        target = ((machine.now() >> 16) + 1) << 16;
        if (!actions_.empty()) {
            idle_run_ = 0;
            if (actions_.begin()->first <= machine.now()) {
                run_due(machine, machine.now());
                return;
            }
            if (actions_.begin()->first < target) target = actions_.begin()->first;
        } else if (limit_ == std::numeric_limits<std::uint64_t>::max() && ++idle_run_ > idle_give_up) {
            idle_run_ = 0;
            throw MachineHalt{};
        }
    } else {
        target = machine.now() + clocks;
        if (!work_limited_ && target > limit_) {
            run_due(machine, target);
            machine.set_time(target);
            return;
        }
    }
    while (target > limit_) {
        if (machine.now() < limit_) {
            run_due(machine, limit_);
            machine.set_time(limit_);
        }
        reach_limit(machine);
    }
    run_due(machine, target);
    machine.set_time(target);
}

} // namespace kiv::pc
