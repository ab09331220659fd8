// The resident kernel: makes a program resident, watches for its hot keys,
// starts its pop-up routine when the machine is safe to interrupt, switches
// to the program's own context and back, serves the private keyboard
// function, delivers pasted text as keystrokes and removes the program again.
//
// One kernel is built in variants (the help program's full kernel, the
// run-time module's and the capture program's); the differences are the
// switches of KernelVariant, checked where the variants part ways.
#pragma once

#include "installer/config_block.hpp"
#include "pc/machine.hpp"
#include "pc/program.hpp"
#include "resident/kernel_flags.hpp"
#include "resident/kernel_record.hpp"

#include <cstdint>
#include <functional>

namespace kiv {

// Bits of KernelVariant::hooks, one per interrupt the kernel can hook.
namespace kernel_hook {
inline constexpr std::uint8_t int08 = 0x01, int09 = 0x02, int13 = 0x04, int16 = 0x08, int21 = 0x10, int28 = 0x20;
inline constexpr std::uint8_t all = 0x3F;
} // namespace kernel_hook

struct KernelVariant {
  std::uint8_t hooks = kernel_hook::all;  // the run-time module's kernel keeps only INT 08h and 16h
  bool quick_return = true;      // a second hot key
  bool injection = true;         // keystroke injection (paste)
  bool service_requests = true;  // requests CX != 0 run the pop-up; else identification only
  bool keyboard_swap = true;     // INT 09h swapped to the kernel's own hook during a pop-up
  bool dos2_psp_treatment = true;
  std::uint16_t ident_cx = 0x8100;  // CX of the identification answer
};

[[nodiscard]] KernelVariant full_kernel();

// A private-function service request that arrives while a pop-up is already
// running is refused with this answer in AX; nothing else is touched. (The
// kernel has one own stack and one set of saved fields, so it cannot nest.)
inline constexpr std::uint16_t service_busy = 0xFFFE;

// Where the kernel puts its hooks inside the program's block: code entry
// points first_entry .. first_entry + kernel_entries - 1. The last four
// entries' 16 bytes hold the copy of the saved extended error that DOS
// reads at DS:DX.
inline constexpr std::uint16_t kernel_entries = 12;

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

  // From within the pop-up routine: 0 = removed, 1 = not removed (also
  // the answer outside a pop-up).
  [[nodiscard]] std::uint16_t unload_resident();

  // Keystroke injection: the text is 0-terminated in simulated memory and
  // must stay there until the paste ends or the next pop-up.
  void paste_start(pc::FarPtr text);
  void paste_abort();

  [[nodiscard]] const KernelRecord& record() const { return rec_; }
  [[nodiscard]] ServiceRequest& service_request() { return rec_.service; }
  [[nodiscard]] pc::Machine& machine() { return machine_; }

  // The far addresses of the kernel's handlers.
  [[nodiscard]] pc::FarPtr hook_address(std::uint8_t vector) const;
  [[nodiscard]] pc::FarPtr empty_handler() const { return entry(6); }
  [[nodiscard]] pc::FarPtr popup_critical_handler() const { return entry(7); }

private:
  [[nodiscard]] bool hooks(std::uint8_t vector) const;
  [[nodiscard]] pc::FarPtr entry(std::uint16_t k) const { return start_.code(static_cast<std::uint16_t>(first_entry_ + k)); }
  void register_handlers();

  // Hooks.
  void int08_hook(pc::Regs& regs);
  void int09_hook(pc::Regs& regs);
  void int13_hook(pc::Regs& regs);
  void int16_hook(pc::Regs& regs);
  void int21_hook(pc::Regs& regs);
  void int28_hook(pc::Regs& regs);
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
  void clear_flags(std::uint16_t bits) {
    rec_.kernel_flags = static_cast<std::uint16_t>(rec_.kernel_flags & ~bits);
  }
  [[nodiscard]] bool any_flag(std::uint16_t bits) const { return (rec_.kernel_flags & bits) != 0; }

  pc::Machine& machine_;
  pc::ProgramStart start_;
  ConfigBlock& config_;
  KernelVariant variant_;
  std::uint16_t first_entry_;
  pc::FarPtr scratch_;
  PopupRoutine popup_routine_;
  KernelRecord rec_;
};

} // namespace kiv
