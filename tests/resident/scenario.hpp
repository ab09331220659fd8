// The scenario fixture: a simulated PC in virtual time with the test
// resident program loaded, keys and actions scheduled by tick, and a
// foreground application given as a function body.
#pragma once

#include "test_resident.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/keys.hpp"
#include "pc/machine.hpp"
#include "pc/virtual_clock.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kiv::test {

class FunctionProgram : public pc::Program {
public:
    using Body = std::function<int(pc::Machine&, const pc::ProgramStart&)>;
    explicit FunctionProgram(Body body, std::uint16_t paragraphs = 0x0800)
        : body_(std::move(body)), paragraphs_(paragraphs) {}
    [[nodiscard]] std::uint16_t paragraphs() const override { return paragraphs_; }
    int main(pc::Machine& m, const pc::ProgramStart& s) override { return body_(m, s); }

private:
    Body body_;
    std::uint16_t paragraphs_;
};

// A key word an application read, and the tick it arrived at.
struct KeyArrival {
    std::uint64_t tick = 0;
    std::uint16_t word = 0;
};

class Scenario : public ::testing::Test {
protected:
    // A machine, and the resident program loaded into it.
    void boot(ConfigBlock config = as_built_kivtop(), pc::MachineConfig machine_config = {});

    [[nodiscard]] pc::Machine& m() { return *machine_; }
    [[nodiscard]] TestResident& tsr() { return *tsr_; }
    [[nodiscard]] pc::VirtualClock& clock() { return *machine_->virtual_clock(); }

    void at_tick(std::uint64_t tick, pc::VirtualClock::Action action) { clock().at_tick(tick, std::move(action)); }
    void press_at(std::uint64_t tick, pc::KeyPress key) {
        at_tick(tick, [key](pc::Machine& mm) { mm.keyboard().press(key); });
    }

    // Runs the application until the tick limit halts the machine.
    void run_app(FunctionProgram::Body body, std::uint64_t until_tick);
    // An application that reads keys with INT 16h function 00h (or peeks
    // first with 01h and idles while nothing waits), recording each.
    void run_key_reader(std::uint64_t until_tick, bool peek_first = false);

    // The beep's tones since boot.
    [[nodiscard]] std::size_t tones() const;

    std::unique_ptr<pc::Machine> machine_;
    std::shared_ptr<TestResident> tsr_;
    std::vector<KeyArrival> keys_;
};

} // namespace kiv::test
