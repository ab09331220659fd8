// What every screen of the help program works with: the machine, the
// screen and keyboard services, the kernel, the live configuration block,
// the resident state, the help file reader and the three buffers in the
// program's block. One instance, owned by the program, handed to each
// screen.
#pragma once

#include "config/config_block.hpp"
#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "viewer/help_file.hpp"
#include "viewer/resident_state.hpp"

#include <cstdint>

namespace kiv {

// Screen codes of the dispatcher.
namespace screen_code {
inline constexpr std::uint16_t leave = 1;
inline constexpr std::uint16_t main_menu = 2;
inline constexpr std::uint16_t ascii_table = 3;
inline constexpr std::uint16_t keyword_menu = 4;
inline constexpr std::uint16_t change_file = 5;
inline constexpr std::uint16_t viewer = 6;
inline constexpr std::uint16_t keyword_menu_scan = 7;
inline constexpr std::uint16_t viewer_marked = 8;
} // namespace screen_code

inline constexpr std::uint16_t large_save_size = 4000; // a full 80 x 25 screen
inline constexpr std::uint16_t small_save_size = 344;  // prompt boxes of width 41, message lines
inline constexpr std::uint16_t paste_buffer_size = 1694;

// Kivtop and Kivrun: the private function's code, and where they keep their
// buffers in their own block (past the PSP and the kernel's entry points),
// the stack at its top.
inline constexpr std::uint16_t service_code = 0x3148;
inline constexpr std::uint16_t scratch_offset = 0x0200; // 128 bytes for names handed to DOS
inline constexpr std::uint16_t help_io_offset = 0x0400;
inline constexpr std::uint16_t help_io_size = 0x1000;
inline constexpr std::uint16_t large_save_offset = 0x1400;   // large_save_size bytes
inline constexpr std::uint16_t small_save_offset = 0x2400;   // small_save_size bytes
inline constexpr std::uint16_t paste_buffer_offset = 0x2600; // paste_buffer_size bytes
inline constexpr std::uint16_t block_paragraphs = 0x0800;    // 32 KiB
static_assert(large_save_offset + large_save_size <= small_save_offset);
static_assert(small_save_offset + small_save_size <= paste_buffer_offset);

struct FrontEnd {
    pc::Machine& machine;
    ScreenServices& screen;
    ResidentKernel& kernel;
    ConfigBlock& config; // live block: current help file, review list, colours
    ResidentState& state;
    HelpFile& help;
    pc::FarPtr large_save;   // large_save_size bytes in the program's block
    pc::FarPtr small_save;   // small_save_size bytes
    pc::FarPtr paste_buffer; // paste_buffer_size bytes, handed to paste_start

    [[nodiscard]] std::uint16_t rows() const { return screen.context().rows; }
};

} // namespace kiv
