// A help file name given to the resident program by a request, made
// absolute as DOS sees it at that moment (current drive and directory), so
// that a later change of directory in the shell does not change the file.
#pragma once

#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"

#include <span>
#include <string_view>

namespace kiv {

// `name` with the current drive and directory before it where it has none,
// into `out` with its 0; `scratch` (64 bytes) takes DOS's answer. False,
// `out` untouched, when the result does not fit.
[[nodiscard]] bool absolute_dos_name(pc::Machine& machine, pc::FarPtr scratch, std::string_view name,
                                     std::span<char> out);

} // namespace kiv
