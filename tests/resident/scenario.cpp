// The scenario fixture's machinery.
#include "scenario.hpp"

#include "pc/pit.hpp"
#include "tests/support/scenario.hpp"

namespace kiv::test {

// Builds the simulated machine, loads the resident program and runs foreground programs in virtual
// time. boot() must come first, since the other methods use the machine it creates. run_app() ends
// when the body returns or the tick limit halts the machine, and run_key_reader() relies on that
// halt to leave its endless loop.
void Scenario::boot(ConfigBlock config, pc::MachineConfig machine_config) {
    machine_ = std::make_unique<pc::Machine>(machine_config);
    tsr_ = std::make_shared<TestResident>(config);
    (void)machine_->exec(tsr_);
    keys_.reserve(512);
}

void Scenario::run_app(FunctionProgram::Body body, std::uint64_t until_tick) {
    clock().set_limit_ticks(until_tick);
    try {
        (void)machine_->exec(std::make_shared<FunctionProgram>(std::move(body)));
    } catch (const pc::MachineHalt&) {}
    // Reached after a halt too, so the limit does not carry over.
    clock().clear_limit();
}

void Scenario::run_key_reader(std::uint64_t until_tick, bool peek_first) {
    run_app(
        [this, peek_first](pc::Machine& mm, const pc::ProgramStart&) {
            const auto how = peek_first ? pc::test::ReadKeys::bios_wait : pc::test::ReadKeys::bios_read;
            for (;;) {
                const std::uint16_t word = pc::test::read_key_word(mm, how);
                keys_.push_back(KeyArrival{mm.ticks(), word});
            }
            return 0;
        },
        until_tick);
}

std::size_t Scenario::tones() const {
    return machine_->timer().tones().size();
}

} // namespace kiv::test
