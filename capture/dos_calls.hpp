// The DOS file calls the capture program makes from its pop-up, each one
// INT 21h on the machine with its name or data in the program's block.
#pragma once

#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Puts a NUL-terminated name at `at` (room for it is the caller's affair).
void put_dos_name(pc::Machine& machine, pc::FarPtr at, std::string_view name);

// Each takes the name already placed at `name`.
[[nodiscard]] bool dos_file_exists(pc::Machine& machine, pc::FarPtr name);
// Create new (never truncating a file there): the handle, or empty with
// the DOS error in `error`.
[[nodiscard]] std::optional<std::uint16_t> dos_create_new(pc::Machine& machine, pc::FarPtr name, std::uint16_t& error);
[[nodiscard]] bool dos_delete(pc::Machine& machine, pc::FarPtr name);
[[nodiscard]] bool dos_rename(pc::Machine& machine, pc::FarPtr from, pc::FarPtr to);
// True when all `count` bytes were written.
[[nodiscard]] bool dos_write_all(pc::Machine& machine, std::uint16_t handle, pc::FarPtr from, std::uint16_t count);
void dos_close_file(pc::Machine& machine, std::uint16_t handle);
// The name a file is stored under (DOS matches names without case): find
// first into the current DTA. Empty when nothing is found.
[[nodiscard]] std::string dos_stored_name(pc::Machine& machine, pc::FarPtr name);

} // namespace kiv
