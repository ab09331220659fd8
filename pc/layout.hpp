// Where things lie in the simulated PC's first megabyte: the vector table,
// the BIOS data area and its fields, the DOS segment and its bytes, the
// memory arena, video memory and the ROM addresses of the built-in handlers.
#pragma once

#include "pc/far_ptr.hpp"

#include <cstdint>

namespace kiv::pc {

// BIOS data area, segment 0040h.
inline constexpr std::uint16_t bios_segment = 0x0040;
namespace bda {
inline constexpr std::uint16_t keyboard_flags = 0x17;  // shift and toggle state
inline constexpr std::uint16_t keyboard_flags2 = 0x18; // keys held down
inline constexpr std::uint16_t alt_keypad = 0x19;      // Alt + numeric pad entry
inline constexpr std::uint16_t buffer_head = 0x1A;
inline constexpr std::uint16_t buffer_tail = 0x1C;
inline constexpr std::uint16_t buffer_start = 0x1E;
inline constexpr std::uint16_t buffer_end = 0x3E; // one past the last slot
inline constexpr std::uint16_t video_mode = 0x49;
inline constexpr std::uint16_t columns = 0x4A;
inline constexpr std::uint16_t regen_length = 0x4C;
inline constexpr std::uint16_t page_start = 0x4E;
inline constexpr std::uint16_t cursor_positions = 0x50; // 8 words, column low, row high
inline constexpr std::uint16_t cursor_shape = 0x60;     // end line low, start line high
inline constexpr std::uint16_t active_page = 0x62;
inline constexpr std::uint16_t crtc_port = 0x63;
inline constexpr std::uint16_t mode_control = 0x65;
inline constexpr std::uint16_t cga_palette = 0x66;
inline constexpr std::uint16_t tick_count = 0x6C; // dword
inline constexpr std::uint16_t midnight = 0x70;
inline constexpr std::uint16_t break_flag = 0x71;
inline constexpr std::uint16_t rows = 0x84; // rows minus one (EGA and later)
inline constexpr std::uint16_t char_height = 0x85;
inline constexpr std::uint16_t ega_info = 0x87;
inline constexpr std::uint16_t ega_switches = 0x88;
} // namespace bda

// Print-screen status byte: 1 while a print screen runs.
inline constexpr FarPtr print_screen_status{0x0050, 0x0000};

// The DOS segment: DOS's code and data bytes, InDOS and critical-error flags,
// its internal stack. Its first 8 KiB hold the instruction sequence that a
// resident kernel scans for to find the critical-error byte and the stack.
inline constexpr std::uint16_t dos_segment = 0x0070;
namespace dosseg {
inline constexpr std::uint16_t critical_error = 0x0320;
inline constexpr std::uint16_t in_dos = 0x0321;     // DOS 3 keeps it right after
inline constexpr std::uint16_t pattern_at = 0x0600; // where the compare/jump/load-SP sequence sits
inline constexpr std::uint16_t stack_top = 0x1F00;  // internal stack grows down from here
inline constexpr std::uint16_t stack_bytes = 0x0200;
inline constexpr std::uint16_t handlers = 0x2000; // DOS's own interrupt handlers
inline constexpr std::uint16_t size = 0x2400;     // bytes
} // namespace dosseg

// The memory arena: first memory control block to the end of conventional memory.
inline constexpr std::uint16_t first_mcb = 0x0400;
inline constexpr std::uint16_t memory_top = 0xA000; // 640 KiB

// Video memory.
inline constexpr std::uint16_t graphics_segment = 0xA000;
inline constexpr std::uint16_t mono_segment = 0xB000;
inline constexpr std::uint16_t colour_segment = 0xB800;

// The BIOS's handlers sit in ROM at F000h, one address per vector.
inline constexpr std::uint16_t rom_segment = 0xF000;
[[nodiscard]] constexpr FarPtr bios_handler_address(std::uint8_t vector) {
    return FarPtr{rom_segment, static_cast<std::uint16_t>(0xE000 + vector * 4)};
}
// DOS's own handlers (INT 20h-2Fh) inside the DOS segment.
[[nodiscard]] constexpr FarPtr dos_handler_address(std::uint8_t vector) {
    return FarPtr{dos_segment, static_cast<std::uint16_t>(dosseg::handlers + vector * 4)};
}

} // namespace kiv::pc
