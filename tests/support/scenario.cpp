// The lockstep runner: the machine's thread parks whenever virtual time
// reaches the limit the test granted, and the test's thread waits while the
// machine runs, so machine state is only ever touched by one of them.
#include "tests/support/scenario.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/video.hpp"
#include "pc/virtual_clock.hpp"

#include <string>

namespace kiv::pc::test {

// One turn flag, guarded by a mutex, passes between the test's thread and the machine's thread.
// start() creates the second thread, run_until() sets the clock's limit and hands over the turn,
// and park(), called by the clock at that limit, hands it back. The end of the program also
// returns the turn, with finished_ and exit_code_ filled in. Before a program starts or after it
// ends, run_until() idles the machine on the caller's own thread. The destructor grants a last
// turn with stop_ set, so that park() throws MachineHalt and the thread can be joined.
void draw_known_screen(Machine& machine) {
    Video& v = machine.video();
    const std::uint32_t base = std::uint32_t{v.text_segment()} << 4;
    const int cols = v.columns();
    for (int r = 0; r < v.rows(); ++r) {
        const std::string text = r == 0 ? "APPLICATION SCREEN" : "row " + std::to_string(r);
        for (int c = 0; c < cols; ++c) {
            // Two bytes per cell, character then attribute: with 80 columns, row 1 column 0 lies
            // 160 bytes past the base.
            const auto at = base + static_cast<std::uint32_t>((r * cols + c) * 2);
            machine.memory().write8(at, c < static_cast<int>(text.size())
                                            ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(c)])
                                            : ' ');
            machine.memory().write8(at + 1, 0x07);
        }
    }
}

std::uint16_t read_key_word(Machine& m, ReadKeys how, const std::function<bool()>& between) {
    Regs r;
    switch (how) {
    case ReadKeys::bios_read: break;
    case ReadKeys::bios_peek:
    case ReadKeys::bios_wait:
        for (;;) {
            // A true result skips the peek and asks again, so a callback must return false at some
            // point for the buffer to be looked at.
            if (between && between()) continue;
            r = Regs{};
            r.ax = 0x0100;
            m.interrupt(0x16, r);
            // A clear ZF means a key waits. Function 01h leaves it in the buffer, so the loop ends
            // in the 00h read below, which removes it.
            if (!r.zf) break;
            if (how == ReadKeys::bios_peek) {
                m.poll();
            } else {
                m.idle();
            }
        }
        break;
    case ReadKeys::dos_read:
        r.ax = 0x0800;
        m.interrupt(0x21, r);
        return r.al();
    }
    r = Regs{};
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    return r.ax;
}

void KeyLoggerApp::set_up(Machine& m, const ProgramStart&) {
    draw_known_screen(m);
}

int KeyLoggerApp::main(Machine& m, const ProgramStart& start) {
    psp = start.psp;
    set_up(m, start);
    for (;;) {
        const std::uint16_t word = read_key_word(m, how_, [&] { return between_keys(m, start); });
        keys.push_back(word);
        // The word is recorded before this test, so Esc is the last entry in keys. DOS returns
        // only the character, hence 1Bh there; a BIOS word of 001Bh, with scan code 0, does not
        // end the loop.
        if (stops_at_escape_ && (word == 0x011B || (how_ == ReadKeys::dos_read && word == 0x1B))) return 0;
    }
}

Scenario::Scenario(MachineConfig config) : machine_(std::make_unique<Machine>(std::move(config))) {
    machine_->virtual_clock()->set_on_limit([this](Machine& m) { park(m); });
}

Scenario::~Scenario() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            machine_turn_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
}

void Scenario::park(Machine&) {
    std::unique_lock lock(mutex_);
    // Here the test's own thread reached the limit from run_until()'s idle loop. Nobody could
    // grant it a turn, so it must throw instead of waiting.
    if (std::this_thread::get_id() != machine_thread_) throw MachineHalt{};
    machine_turn_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return machine_turn_; });
    if (stop_) throw MachineHalt{};
}

void Scenario::run_until(std::uint64_t clocks) {
    if (finished_) {
        // No program: the test itself is the application; let time pass here,
        // then leave time free for the test's own calls.
        machine_->virtual_clock()->set_limit(clocks);
        machine_->virtual_clock()->set_limit_applies_to_work(false);
        try {
            while (machine_->now() < clocks) machine_->idle();
        } catch (const MachineHalt&) {}
        machine_->virtual_clock()->clear_limit();
        return;
    }
    // The limit changes while the machine's thread is still parked; set after the handover, it
    // would race with the running clock.
    machine_->virtual_clock()->set_limit(clocks);
    machine_->virtual_clock()->set_limit_applies_to_work(true);
    std::unique_lock lock(mutex_);
    machine_turn_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !machine_turn_; });
}

void Scenario::start(std::shared_ptr<Program> program, std::string tail, std::uint64_t ticks) {
    finished_ = false;
    machine_turn_ = false;
    machine_->virtual_clock()->set_limit_applies_to_work(true);
    // A tick is 65536 clocks, so ticks << 16 turns 2 ticks into 131072 clocks.
    machine_->virtual_clock()->set_limit(machine_->now() + (ticks << 16));
    // One start per Scenario: thread_ is joined only in the destructor, and assigning to a
    // joinable std::thread terminates the process.
    thread_ = std::thread([this, program = std::move(program), tail = std::move(tail)]() mutable {
        {
            std::unique_lock lock(mutex_);
            machine_thread_ = std::this_thread::get_id();
            cv_.wait(lock, [this] { return machine_turn_; });
        }
        int code = -1;
        try {
            code = machine_->exec(std::move(program), tail);
        } catch (const MachineHalt&) {}
        // The result and the turn change under one lock, so the test wakes to a finished_ and
        // exit_code_ that belong together.
        std::lock_guard lock(mutex_);
        exit_code_ = code;
        finished_ = true;
        machine_turn_ = false;
        cv_.notify_all();
    });
    std::unique_lock lock(mutex_);
    machine_turn_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !machine_turn_; });
}

void Scenario::advance(std::uint64_t ticks) {
    run_until(machine_->now() + (ticks << 16));
}

void Scenario::press(KeyPress key, std::uint64_t ticks) {
    machine_->keyboard().press(key);
    advance(ticks);
}

void Scenario::type(std::string_view text, std::uint64_t ticks) {
    machine_->keyboard().type(text);
    advance(ticks);
}

std::string Scenario::screen() const {
    return machine_->video().screen_text();
}
std::vector<std::string> Scenario::rows() const {
    return machine_->video().screen_rows();
}

int run_program(Machine& machine, std::shared_ptr<Program> program, std::uint64_t ticks, std::string_view tail) {
    VirtualClock* clock = machine.virtual_clock();
    const std::uint64_t saved = clock->limit();
    clock->set_limit(machine.now() + (ticks << 16));
    clock->set_limit_applies_to_work(false);
    int code = -2;
    try {
        code = machine.exec(std::move(program), tail);
    } catch (const MachineHalt&) {
        code = -2;
    }
    // Reached on both paths because the catch absorbs MachineHalt, so the caller's limit comes
    // back even after a timeout.
    clock->set_limit(saved);
    return code;
}

} // namespace kiv::pc::test
