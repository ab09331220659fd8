// The run-time module's viewer: the help program's window, lines, notes
// editing and pictures with a smaller set of keys (no pick, paste, search,
// review or keyword stepping) and its own key help on the rule row.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

// Shows the loaded entry from state.top_line (the graphics view flag in
// fe.config says whether it opens with its picture) until ESC. Closes the
// help file at the end; nothing of the view is kept.
void run_reduced_viewer(FrontEnd& fe);

// Keys the picture display must not see in the run-time module: BKSP, the
// review keys and keyword stepping, which it does not have.
[[nodiscard]] bool runtime_picture_key_ignored(std::uint16_t key_word);

} // namespace kiv
