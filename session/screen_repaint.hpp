// The bytes that put the program's screen back on the user's terminal after
// a pop-up drew over it: every cell from the emulator's state with its text
// and attributes, then the modes the drawing changed (its pen, character
// sets, insert, wrap and origin modes, the cursor and its visibility).
#pragma once

#include "session/emulator_guard.hpp"

#include <string>
#include <string_view>

struct VTermState;

namespace kiv::session {

class RingScreen;

// Written before drawing over the program's screen: no wrap, insert or
// origin mode, ASCII in G0 and G0 in use, the default pen.
inline constexpr std::string_view drawing_modes = "\x1b[0m\x1b[?7l\x1b[4l\x1b[?6l\x1b(B\x0f";

[[nodiscard]] std::string repaint_screen(const RingScreen& screen, const VTermState* state, int rows, int columns,
                                         const DrawingModes& modes);

} // namespace kiv::session
