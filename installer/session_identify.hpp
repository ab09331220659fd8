// KIVPINST's identification call on the host: made in the session named by
// KIV_SESSION, where a loaded help program answers it; with no session (or
// none listening) it is made on the installer's own machine, where nothing
// answers, exactly as on a PC with nothing resident.
#pragma once

#include "pc/machine.hpp"

#include <cstdint>

namespace kiv {

// The AX that the identification call (AX = 3148h, CX = 0) brings back.
[[nodiscard]] std::uint16_t identify_in_session(pc::Machine& machine);

} // namespace kiv
