// The simulated PC: memory, the vector table and the handlers registered at
// far addresses, ports, the interrupt controller and timer, the keyboard
// controller, the video adaptor, the BIOS and DOS services, and the programs
// DOS runs. Everything runs on the caller's thread; hardware interrupts are
// taken only at interruption points (poll and the services' wait loops) and
// only while the processor's interrupt flag is set.
#pragma once

#include "pc/event_source.hpp"
#include "pc/far_ptr.hpp"
#include "pc/keys.hpp"
#include "pc/memory.hpp"
#include "pc/pic.hpp"
#include "pc/program.hpp"
#include "pc/regs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv::pc {

enum class Adaptor : std::uint8_t { mda, cga, ega, hercules, vga };

struct MachineConfig {
    Adaptor adaptor = Adaptor::vga;
    std::uint8_t dos_major = 3;
    std::uint8_t dos_minor = 30;
    // When false the DOS segment lacks the instruction sequence that leads a
    // resident kernel to the critical-error byte (an unknown DOS).
    bool critical_error_pattern = true;
    std::filesystem::path root = "/"; // host directory that is C:\ (drive C: only)
    std::filesystem::path cwd;        // DOS current directory as a host path; empty: the process's
    std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
    // Timer clocks (1193182 per second) that one software interrupt costs, so
    // that a program polling in a loop sees time pass.
    std::uint32_t clocks_per_call = 16;
    std::filesystem::path font_dir = "/usr/share/consolefonts";
    std::uint8_t initial_mode = 0; // 0: 7 on MDA and Hercules, 3 elsewhere
};

class Machine;
using Handler = std::function<void(Machine&, Regs&)>;

class Pit;
class KeyboardController;
class Video;
class Bios;
class Dos;
class VirtualClock;

class Machine {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    [[nodiscard]] const MachineConfig& config() const { return config_; }
    [[nodiscard]] Memory& memory() { return memory_; }
    [[nodiscard]] const Memory& memory() const { return memory_; }

    // --- Vectors and handlers -------------------------------------------
    void set_handler(FarPtr at, Handler handler);
    void remove_handler(FarPtr at);
    [[nodiscard]] bool has_handler(FarPtr at) const;
    [[nodiscard]] FarPtr vector(std::uint8_t n) const;
    void set_vector(std::uint8_t n, FarPtr handler);
    // A timer hook with work on some ticks only says when: `needs` answers
    // whether the coming tick matters to it, `chained` is the handler it
    // passes each tick on to. A live clock may then sleep through ticks.
    // The declaration goes with the handler when it is replaced or removed.
    struct TickDemand {
        std::function<bool()> needs;
        std::function<FarPtr()> chained;
    };
    void set_tick_demand(FarPtr handler, TickDemand demand);
    // Whether a tick through vector `n` has to be delivered: yes unless every
    // handler on its chain down to `plain` (the BIOS's own) has declared a
    // demand and none needs this tick.
    [[nodiscard]] bool ticks_needed(std::uint8_t n, FarPtr plain) const;
    // INT n: reads the vector and calls its handler with an interrupt frame
    // (IF cleared on entry, the caller's IF restored on return).
    void interrupt(std::uint8_t n, Regs& regs);
    // Calls a handler as INT would, for chaining to a saved vector.
    void call_interrupt_handler(FarPtr handler, Regs& regs);
    // Calls with no handler behind them (a fault of the caller), one line each.
    [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }
    void clear_faults() { faults_.clear(); }

    // --- Processor state --------------------------------------------------
    [[nodiscard]] bool interrupts_enabled() const { return if_; }
    void sti() { if_ = true; }
    void cli() { if_ = false; }
    // The current stack (SS:SP) as programs and handlers switch it.
    [[nodiscard]] FarPtr stack() const { return stack_; }
    void set_stack(FarPtr top) { stack_ = top; }

    // --- Ports ------------------------------------------------------------
    [[nodiscard]] std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

    // --- Time and hardware interrupts -------------------------------------
    // An interruption point: takes every pending IRQ while IF is set.
    void poll();
    // Nothing to do until the next tick or key: lets time move on, then polls.
    void idle();
    // Work lasting `clocks` timer clocks (no IRQs taken here).
    void spend(std::uint64_t clocks);
    // Work lasting `ticks` timer ticks with interrupts enabled and taken as
    // they arrive (a slow disk, a long copy); IF is restored afterwards.
    void busy(std::uint32_t ticks);
    // Timer clocks since power-on and whole timer ticks since power-on.
    [[nodiscard]] std::uint64_t now() const { return now_; }
    [[nodiscard]] std::uint64_t ticks() const { return now_ >> 16; }
    // Moves the clock forward (event sources only): raises IRQ 0 at each tick.
    void set_time(std::uint64_t clocks);

    void set_event_source(std::unique_ptr<EventSource> source);
    [[nodiscard]] EventSource& event_source() { return *source_; }
    // The test clock, when it is the source in use (it is by default).
    [[nodiscard]] VirtualClock* virtual_clock();

    // --- Components -------------------------------------------------------
    [[nodiscard]] Pic& pic() { return pic_; }
    [[nodiscard]] Pit& timer() { return *pit_; }
    [[nodiscard]] KeyboardController& keyboard() { return *keyboard_; }
    [[nodiscard]] Video& video() { return *video_; }
    [[nodiscard]] const Video& video() const { return *video_; }
    [[nodiscard]] Bios& bios() { return *bios_; }
    [[nodiscard]] Dos& dos() { return *dos_; }

    // --- Programs ---------------------------------------------------------
    // Runs a program as DOS exec does (memory block, environment, PSP, DTA)
    // and returns its return code, or -1 with the DOS error in `dos_error`
    // when it cannot start (not enough memory). A program that stays
    // resident keeps its block and object; this returns its code all the same.
    int exec(std::shared_ptr<Program> program, std::string_view command_tail = {}, std::uint16_t* dos_error = nullptr);
    // The resident program whose block starts at `psp`, if any.
    [[nodiscard]] Program* resident(std::uint16_t psp) const;
    [[nodiscard]] std::vector<std::uint16_t> resident_psps() const;

    // Called by DOS when a memory block is freed: handlers inside it are
    // dropped and a resident program there is destroyed, once no handler
    // is running any more (a pop-up that unloads its program finishes).
    void release_block(std::uint16_t segment, std::uint16_t paragraphs);
    // Called by exec: the program `program` owns the block at `psp`.
    void adopt_resident(std::uint16_t psp, std::shared_ptr<Program> program);

private:
    void dispatch(FarPtr handler, Regs& regs);
    void collect_garbage();
    void drop_block(std::uint16_t segment, std::uint16_t paragraphs);

    struct PendingRelease {
        std::uint16_t segment = 0;
        std::uint16_t paragraphs = 0;
    };

    MachineConfig config_;
    Memory memory_;
    std::unordered_map<std::uint32_t, Handler> handlers_;
    std::unordered_map<std::uint32_t, TickDemand> tick_demands_;
    std::vector<std::string> faults_;
    bool if_ = true;
    FarPtr stack_{};
    std::uint64_t now_ = 0;
    int depth_ = 0; // handlers running (nested)
    std::vector<Handler> dead_handlers_;
    std::vector<std::shared_ptr<Program>> dead_programs_;
    std::vector<PendingRelease> pending_releases_;
    std::map<std::uint16_t, std::shared_ptr<Program>> residents_;

    Pic pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<KeyboardController> keyboard_;
    std::unique_ptr<Video> video_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<EventSource> source_;
};

} // namespace kiv::pc
