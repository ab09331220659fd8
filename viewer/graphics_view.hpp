// The entry's pictures in the graphics mode each names, over the saved
// text screen.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

enum class PictureOutcome : std::uint8_t {
    text,          // back to the text view (G, or no picture can be shown)
    leave,         // ESC: leave the pop-up
    keyword_menu,  // BKSP
    changed_entry, // review or keyword stepping chose another entry: redraw
};

// Runs while the graphics view flag is set; the loaded entry's directory
// is read. Restores the exact text screen before it returns.
[[nodiscard]] PictureOutcome show_pictures(FrontEnd& fe);

// Deletes the temporary video file if this pop-up created it (end of pop-up).
void close_video_file(FrontEnd& fe);

} // namespace kiv
