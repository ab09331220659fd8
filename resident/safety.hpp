// When the kernel may interrupt whatever runs: the two safety tests (from
// the timer, from DOS idle) over the machine state that decides them, and
// the DOS function table that says which INT 21h calls mark "inside DOS".
#pragma once

#include <cstdint>

namespace kiv {

struct MachineSafetyState {
    std::uint16_t flags = 0;         // the kernel's flags word
    std::uint8_t in_service = 0;     // master interrupt controller's in-service register
    std::uint8_t indos = 0;          // DOS's InDOS byte
    std::uint8_t critical_error = 0; // DOS's critical-error byte
    std::uint8_t print_screen = 0;   // BIOS print-screen status at 0050:0000
};

enum class ActivationSource : std::uint8_t { timer, idle };

[[nodiscard]] bool activation_safe(const MachineSafetyState& state, ActivationSource source);

// True when INT 21h function `ah` is to be marked as a call inside DOS.
[[nodiscard]] bool dos_function_tracked(std::uint8_t ah);

} // namespace kiv
