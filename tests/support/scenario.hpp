// Scenario helpers for machine tests: a machine on the virtual clock, a
// foreground program run on a thread of its own in lockstep with the test
// (only one of the two ever runs), key presses, tick advances and the screen
// as text. A scripted application shows a known screen and records each key
// word it reads.
#pragma once

#include "pc/keys.hpp"
#include "pc/machine.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kiv::pc::test {

// How a scripted application reads its keys.
enum class ReadKeys {
    bios_read, // INT 16h function 00h
    bios_peek, // INT 16h function 01h in a polling loop, then 00h
    bios_wait, // INT 16h function 01h, idling while nothing waits, then 00h
    dos_read,  // INT 21h function 08h (waits inside DOS, which issues INT 28h)
};

// Reads one key word as `how` says (DOS reads: the character, or 0 then
// the scan code). `between` runs before each look at the buffer of the
// polling reads; when it returns true it did something, and the buffer is
// looked at again only after it has had its turn.
std::uint16_t read_key_word(Machine& machine, ReadKeys how, const std::function<bool()>& between = {});

// Shows "APPLICATION SCREEN" on row 0 and "row N" on the others, then reads
// keys until Esc (011Bh), recording every key word. Applications with a
// screen or calls of their own derive from it.
class KeyLoggerApp : public Program {
public:
    explicit KeyLoggerApp(ReadKeys how = ReadKeys::bios_read, bool stops_at_escape = true)
        : how_(how), stops_at_escape_(stops_at_escape) {}
    int main(Machine& machine, const ProgramStart& start) override;
    [[nodiscard]] std::uint16_t paragraphs() const override { return 0x400; }

    std::vector<std::uint16_t> keys; // key words (DOS reads: character, or 0 then scan code)
    std::uint16_t psp = 0;

protected:
    // The screen before the first key (the known screen).
    virtual void set_up(Machine& machine, const ProgramStart& start);
    // Work of the application between looks at the keyboard buffer; true
    // when it did some.
    virtual bool between_keys(Machine&, const ProgramStart&) { return false; }

private:
    ReadKeys how_;
    bool stops_at_escape_;
};

// Writes the known application screen into text video memory.
void draw_known_screen(Machine& machine);

class Scenario {
public:
    explicit Scenario(MachineConfig config = {});
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    [[nodiscard]] Machine& machine() { return *machine_; }

    // Starts the foreground program and runs the machine for `ticks`.
    void start(std::shared_ptr<Program> program, std::string tail = {}, std::uint64_t ticks = 1);
    // Lets the machine run for `ticks` more timer ticks.
    void advance(std::uint64_t ticks);
    // Presses a key (with its modifiers) now, then runs `ticks`.
    void press(KeyPress key, std::uint64_t ticks = 1);
    void type(std::string_view text, std::uint64_t ticks = 1);

    [[nodiscard]] bool finished() const { return finished_; }
    [[nodiscard]] int exit_code() const { return exit_code_; }
    [[nodiscard]] std::string screen() const;
    [[nodiscard]] std::vector<std::string> rows() const;

private:
    void run_until(std::uint64_t clocks);
    void park(Machine& machine); // on the machine's thread, at the clock's limit

    std::unique_ptr<Machine> machine_;
    std::thread thread_;
    std::thread::id machine_thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool machine_turn_ = false;
    bool stop_ = false;
    bool finished_ = true;
    int exit_code_ = -1;
};

// Runs a program to its end (or until `ticks` have passed) on this thread.
// Returns its code, or -2 when time ran out first.
int run_program(Machine& machine, std::shared_ptr<Program> program, std::uint64_t ticks = 1000,
                std::string_view tail = {});

} // namespace kiv::pc::test
