// Writing the whole graphics screen into an open picture file: the
// 256-colour file of mode 13h with the DAC read from the BIOS, or the
// run-length file of every other mode with its colour map, its rows read
// one at a time and coded by the buffered encoder through the work buffer.
#pragma once

#include "capture/screen_rows.hpp"
#include "pc/machine.hpp"

#include <array>
#include <cstdint>

namespace kiv {

inline constexpr std::uint16_t capture_work_size = 6720; // 21 rows of the widest mode

// `work` is capture_work_size bytes of the program's block; `palette` the
// kernel's copy of the EGA palette registers. True when every byte reached
// the file.
[[nodiscard]] bool write_screen_file(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t handle,
                                     pc::FarPtr work, const std::array<std::uint8_t, 16>& palette);

} // namespace kiv
