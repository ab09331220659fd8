// The kernel record: the whole state of the resident kernel in one place,
// reachable from every hook. It is filled at installation and never grows;
// nothing in the kernel allocates once the program is resident.
#pragma once

#include "pc/far_ptr.hpp"

#include <array>
#include <cstdint>

namespace kiv {

// A service request of the private keyboard function: the request code in,
// the result out; the caller's DS:BX, advanced by the pop-up routine as it
// reads or writes the caller's data.
struct ServiceRequest {
    std::uint16_t request_word = 0;
    pc::FarPtr data{};
};

struct KernelRecord {
    pc::FarPtr prev_int08{}, prev_int09{}, prev_int13{}, prev_int16{}, prev_int21{}, prev_int28{};
    pc::FarPtr prev_int10{};  // capture kernel only
    pc::FarPtr popup_int09{}; // keyboard vector when the pop-up began
    pc::FarPtr popup_int1b{}, popup_int1c{}, popup_int23{}, popup_int24{};
    pc::FarPtr indos_flag{};              // DOS's InDOS byte
    pc::FarPtr critical_flag{};           // DOS's critical-error byte
    std::uint16_t internal_stack_top = 0; // top of DOS's internal stack, DOS segment
    pc::FarPtr own_stack{};               // SS:SP the program started with
    pc::FarPtr interrupted_stack{};       // SS:SP of the interrupted program
    pc::FarPtr own_dta{}, interrupted_dta{};
    std::uint16_t own_psp = 0, interrupted_psp = 0;
    std::array<std::uint16_t, 8> saved_ext_error{}; // AX BX CX DX SI DI DS ES of function 59h
    std::uint8_t saved_break_state = 0;
    std::uint8_t main_shift = 0, main_scan = 0;
    std::uint8_t quick_shift = 0, quick_scan = 0;
    std::uint16_t resident_paragraphs = 0;
    std::uint16_t kernel_flags = 0;
    std::uint8_t retry_ticks = 0;
    std::array<std::uint16_t, 7> beep_frequency{2000, 1500, 2000, 1500, 2000, 1500, 0};
    std::array<std::uint16_t, 6> beep_duration{5, 5, 5, 5, 5, 5};
    std::uint16_t tick_count = 0;
    std::uint8_t paste_state = 0;  // 0 idle, 1 abort requested, 2 delivering
    std::uint8_t paste_method = 0; // bit 0: intercept reads
    std::uint16_t paste_countdown = 0;
    pc::FarPtr paste_pointer{};     // next character of the paste text
    std::uint16_t service_code = 0; // AX of the private function
    std::uint16_t ident_word = 0;   // its identification answer
    std::uint16_t peek_ax = 0;
    std::uint8_t critical_error_code = 0; // last error the pop-up's INT 24h handler met
    ServiceRequest service{};
    std::uint16_t startup_delay = 0;             // run-time kernel: ticks left before it stays resident
    std::array<std::uint8_t, 16> palette_copy{}; // capture kernel: the EGA palette registers as set
};

// Paste states.
inline constexpr std::uint8_t paste_idle = 0;
inline constexpr std::uint8_t paste_aborting = 1;
inline constexpr std::uint8_t paste_delivering = 2;

} // namespace kiv
