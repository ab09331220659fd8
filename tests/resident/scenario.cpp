// The scenario fixture's machinery.
#include "scenario.hpp"

#include "pc/pit.hpp"

namespace kiv::test {

// Builds the simulated PC, loads the resident program and runs foreground programs until they
// return or the tick limit halts the machine. boot must come first; calling it again replaces both
// machine and resident program but keeps the keys already recorded.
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
  } catch (const pc::MachineHalt&) {
  }
  // Reached after a halt as well as after a normal return, so the limit does not carry over.
  clock().clear_limit();
}

void Scenario::run_key_reader(std::uint64_t until_tick, bool peek_first) {
  run_app(
      [this, peek_first](pc::Machine& mm, const pc::ProgramStart&) {
        for (;;) {
          if (peek_first) {
            pc::Regs p;
            p.ax = 0x0100;
            p = int16(mm, p);
            // ZF set means no key is waiting; idling lets time move on.
            if (p.zf) {
              mm.idle();
              continue;
            }
          }
          pc::Regs r;
          r.ax = 0x0000;
          r = int16(mm, r);
          keys_.push_back(KeyArrival{mm.ticks(), r.ax});
        }
        return 0;
      },
      until_tick);
}

std::size_t Scenario::tones() const { return machine_->timer().tones().size(); }

} // namespace kiv::test
