// The resident kernel: makes a program resident, watches for its hot keys,
// starts its pop-up routine when the machine is safe to interrupt, switches
// to the program's own context and back, serves the private keyboard
// function, delivers pasted text as keystrokes and removes the program again.
//
// One kernel is built in variants (the help program's full kernel, the
// run-time module's and the capture program's); the differences are the
// switches of KernelVariant, checked where the variants part ways.
#pragma once

#include "config/config_block.hpp"
#include "pc/machine.hpp"
#include "pc/program.hpp"
#include "resident/kernel_flags.hpp"
#include "resident/kernel_record.hpp"

#include <array>
#include <cstdint>
#include <functional>

namespace kiv {

// Bits of KernelVariant::hooks, one per interrupt the kernel can hook.
namespace kernel_hook {
inline constexpr std::uint8_t int08 = 0x01, int09 = 0x02, int13 = 0x04, int16 = 0x08, int21 = 0x10, int28 = 0x20;
inline constexpr std::uint8_t int10 = 0x40; // the capture kernel's video hook
inline constexpr std::uint8_t all = 0x3F;
} // namespace kernel_hook

struct KernelVariant {
    std::uint8_t hooks = kernel_hook::all; // the run-time module's kernel keeps only INT 08h and 16h
    bool quick_return = true;              // a second hot key
    bool injection = true;                 // keystroke injection (paste)
    bool service_requests = true;          // requests CX != 0 run the pop-up; else identification only
    bool keyboard_swap = true;             // INT 09h swapped to the kernel's own hook during a pop-up
    bool dos2_psp_treatment = true;
    bool idle_while_waiting = true; // a pop-up read that finds no key issues INT 28h
    bool unloading = true;
    bool startup_delay = false;      // INT 08h only counts the start-up delay down, then goes
    std::uint16_t ident_cx = 0x8100; // CX of the identification answer
};

// The help program's kernel: every hook, two hot keys, paste, unloading.
[[nodiscard]] KernelVariant full_kernel();
// The run-time module's: INT 16h for requests (INT 08h only during the
// start-up delay), no hot keys, no paste, no idle calls.
[[nodiscard]] KernelVariant runtime_kernel();
// The capture program's: one hot key, the video hook with its palette copy,
// identification only, no paste, no unloading.
[[nodiscard]] KernelVariant capture_kernel();

// The palette the BIOS sets with a 16-colour graphics mode.
inline constexpr std::array<std::uint8_t, 16> default_palette_copy{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// A private-function service request that arrives while a pop-up is already
// running is refused with this answer in AX; nothing else is touched. (The
// kernel has one own stack and one set of saved fields, so it cannot nest.)
inline constexpr std::uint16_t service_busy = 0xFFFE;

// Where the kernel puts its hooks inside the program's block: code entry
// points first_entry .. first_entry + kernel_entries - 1. The last four
// entries but one hold (16 bytes) the copy of the saved extended error that
// DOS reads at DS:DX; the last is the capture kernel's video hook.
inline constexpr std::uint16_t kernel_entries = 13;

class ResidentKernel {
public:
    using PopupRoutine = std::function<void(std::uint16_t reason)>;

    // `config` is the program's live configuration block (paste method and
    // speed are read from it).
    ResidentKernel(pc::Machine& machine, const pc::ProgramStart& start, ConfigBlock& config,
                   KernelVariant variant = full_kernel(), std::uint16_t first_entry = 0);

    // Makes the program resident. Does not return on success: DOS's
    // terminate-and-stay-resident ends the program. Returns 2 when the DOS
    // critical-error byte cannot be found; nothing is hooked then.
    [[nodiscard]] std::uint16_t install_resident(std::uint16_t main_shift, std::uint16_t main_scan,
                                                 PopupRoutine popup_routine, std::uint16_t quick_shift,
                                                 std::uint16_t quick_scan, std::uint16_t service_code,
                                                 std::uint16_t ident_word);
    // The run-time module's installation: no hot keys; returns to DOS only
    // after `delay_ticks` timer ticks (the low byte counts), with INT 08h
    // back at its old handler before the program stays resident.
    [[nodiscard]] std::uint16_t install_resident(PopupRoutine popup_routine, std::uint16_t delay_ticks,
                                                 std::uint16_t service_code, std::uint16_t ident_word);
    // The capture program's: one hot key.
    [[nodiscard]] std::uint16_t install_resident(std::uint16_t shift, std::uint16_t scan, PopupRoutine popup_routine,
                                                 std::uint16_t service_code, std::uint16_t ident_word);

    // The capture kernel's copy of the EGA palette registers, which the
    // hardware cannot read back.
    [[nodiscard]] const std::array<std::uint8_t, 16>& palette_copy() const { return rec_.palette_copy; }

    // Called once the hooks are in place, just before the program stays
    // resident: what a start-up prints only when loading succeeded.
    void set_on_installed(std::function<void()> f) { on_installed_ = std::move(f); }

    // Keys the pop-up's keyboard reads drop as they drop Ctrl-C (a program
    // narrowing the keys a shared screen may see); empty: none.
    using KeyFilter = std::function<bool(std::uint16_t key_word)>;
    void set_popup_key_filter(KeyFilter filter) { key_filter_ = std::move(filter); }

    // From within the pop-up routine: 0 = removed, 1 = not removed (also
    // the answer outside a pop-up).
    [[nodiscard]] std::uint16_t unload_resident();

    // Keystroke injection: the text is 0-terminated in simulated memory and
    // must stay there until the paste ends or the next pop-up.
    void paste_start(pc::FarPtr text);
    void paste_abort();

    [[nodiscard]] const KernelRecord& record() const { return rec_; }
    // Whether the timer hook has work on the coming tick (declared to the
    // machine, so that a live clock sleeps through the ticks it does not).
    [[nodiscard]] bool needs_ticks() const;
    [[nodiscard]] ServiceRequest& service_request() { return rec_.service; }
    [[nodiscard]] pc::Machine& machine() { return machine_; }

    // The far addresses of the kernel's handlers.
    [[nodiscard]] pc::FarPtr hook_address(std::uint8_t vector) const;
    [[nodiscard]] pc::FarPtr empty_handler() const { return entry(6); }
    [[nodiscard]] pc::FarPtr popup_critical_handler() const { return entry(7); }

private:
    [[nodiscard]] bool hooks(std::uint8_t vector) const;
    [[nodiscard]] pc::FarPtr entry(std::uint16_t k) const {
        return start_.code(static_cast<std::uint16_t>(first_entry_ + k));
    }
    void register_handlers();

    // Hooks.
    void int08_hook(pc::Regs& regs);
    void int09_hook(pc::Regs& regs);
    void int13_hook(pc::Regs& regs);
    void int16_hook(pc::Regs& regs);
    void int21_hook(pc::Regs& regs);
    void int28_hook(pc::Regs& regs);
    void int10_hook(pc::Regs& regs);
    [[nodiscard]] bool prepare_install();
    [[nodiscard]] bool dropped_key(std::uint16_t key_word) const;
    void popup_critical_error(pc::Regs& regs);

    // Activation.
    [[nodiscard]] bool safe_from(bool idle);
    void popup_switch(const pc::Regs& interrupted);
    void refusal_beep();

    // Private function and pop-up keyboard handling (INT 16h).
    void private_function(pc::Regs& regs);
    void popup_key_read(pc::Regs& regs);
    void popup_key_peek(pc::Regs& regs);
    void give_idle_time();

    // Keystroke injection.
    void stuff_step();
    void stuff_more();
    void intercept(pc::Regs& regs);
    void flush_bios_buffer();
    [[nodiscard]] bool bios_buffer_empty() const;
    [[nodiscard]] bool bios_buffer_put(std::uint16_t key_word);
    [[nodiscard]] std::uint16_t paste_speed() const;

    // Passes the call on to an earlier handler as a far jump would: the
    // caller's flags image (its IF) stays what the caller's INT pushed.
    void chain(pc::FarPtr to, pc::Regs& regs);

    // DOS services as the kernel calls them.
    [[nodiscard]] pc::FarPtr get_vector(std::uint8_t n);
    void set_vector(std::uint8_t n, pc::FarPtr handler);
    [[nodiscard]] pc::Regs dos(pc::Regs regs);
    [[nodiscard]] std::uint8_t indos() const;
    void set_psp_dos2_safe(std::uint16_t psp);
    [[nodiscard]] std::uint16_t get_psp_dos2_safe();

    void set_flags(std::uint16_t bits) { rec_.kernel_flags = static_cast<std::uint16_t>(rec_.kernel_flags | bits); }
    void clear_flags(std::uint16_t bits) { rec_.kernel_flags = static_cast<std::uint16_t>(rec_.kernel_flags & ~bits); }
    [[nodiscard]] bool any_flag(std::uint16_t bits) const { return (rec_.kernel_flags & bits) != 0; }

    pc::Machine& machine_;
    pc::ProgramStart start_;
    ConfigBlock& config_;
    KernelVariant variant_;
    std::uint16_t first_entry_;
    pc::FarPtr scratch_;
    PopupRoutine popup_routine_;
    std::function<void()> on_installed_;
    KeyFilter key_filter_;
    std::uint8_t installed_ = 0; // kernel_hook bits of the vectors that point at us
    KernelRecord rec_;
};

} // namespace kiv
