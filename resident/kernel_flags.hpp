// The kernel's flags word: the only lock between its interrupt hooks. Each
// hook marks itself with its own bit; the hot keys and the private function
// set the request bits; the pop-up switch runs under ACTIVE.
#pragma once

#include <cstdint>

namespace kiv {

namespace kernel_flags {
inline constexpr std::uint16_t DOS3 = 0x0001;        // DOS 3 or later
inline constexpr std::uint16_t REQ_MAIN = 0x0002;    // main-menu hot key pending
inline constexpr std::uint16_t IN_TIMER = 0x0004;    // timer hook at work (re-entry guard)
inline constexpr std::uint16_t IN_KEYBOARD = 0x0008; // keyboard hardware hook running
inline constexpr std::uint16_t IN_DISK = 0x0010;     // BIOS disk call in progress
inline constexpr std::uint16_t IN_DOS = 0x0040;      // tracked DOS function in progress
inline constexpr std::uint16_t IN_IDLE = 0x0080;     // DOS-idle hook running
inline constexpr std::uint16_t ACTIVE = 0x0100;      // pop-up routine running
inline constexpr std::uint16_t REQ_QUICK = 0x0200;   // quick-return hot key pending
inline constexpr std::uint16_t REQ_SERVICE = 0x0800; // pop-up started by the private function

inline constexpr std::uint16_t REQUESTS = REQ_MAIN | REQ_QUICK;
} // namespace kernel_flags

// Activation reasons handed to the pop-up routine.
inline constexpr std::uint16_t reason_main_menu = 1;
inline constexpr std::uint16_t reason_quick_return = 2;
inline constexpr std::uint16_t reason_service = 4;

} // namespace kiv
