// The application's text screen while a picture shows: its 32 KB of text
// memory in the temporary video file, and what a mode switch resets (the
// BIOS video bytes, rows and font, cursor shape, page, bright backgrounds,
// palette and DAC) kept in memory, so that leaving the picture puts back a
// screen that is byte for byte and colour for colour the one that was there.
#pragma once

#include "pc/far_ptr.hpp"
#include "viewer/front_end.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

inline constexpr std::uint16_t text_memory_size = 0x8000;
inline constexpr std::uint16_t bios_video_bytes = 30;        // 0040:0049 to 0040:0066
inline constexpr std::uint16_t palette_save_size = 17 + 768; // VGA palette registers and DAC

// Creates the temporary video file under the configured name with "create
// new" (never touching a file already there) and writes the text memory to
// it; `scratch` holds the name on its way to DOS. False when the file
// exists or cannot be made, or the write comes up short (the file made
// is deleted again).
[[nodiscard]] bool open_video_file(FrontEnd& fe, pc::FarPtr scratch);

// The directory of the session's socket, from the KIV_SESSION entry of the
// environment of the program whose PSP is `psp`, into `out` with its
// closing '\\'; left empty when there is none or it does not fit.
void read_private_directory(pc::Machine& machine, std::uint16_t psp, std::span<char> out);

struct TextScreenState {
    std::uint8_t mode = 3;
    std::uint16_t rows = 25;
    std::uint16_t text_segment = 0xB800;
    std::array<std::uint8_t, bios_video_bytes> bios{};
    std::array<std::uint8_t, 5> ega_bios{}; // 0040:0084 to 0040:0088: rows, font height, EGA information
    bool vga = false;                       // palette and DAC were saved
};

// Reads what the mode switch will reset; on a VGA the palette registers
// and DAC go to `palette_area` (palette_save_size bytes).
[[nodiscard]] TextScreenState save_text_state(FrontEnd& fe, pc::FarPtr palette_area);

// Sets the text mode again and puts everything back; the text memory comes
// from the video file through `buffer` (3072 bytes, not overlapping the
// palette area).
void restore_text_screen(FrontEnd& fe, const TextScreenState& state, pc::FarPtr buffer, pc::FarPtr palette_area);

} // namespace kiv
