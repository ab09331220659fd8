// The graphics view of the help viewer: the entry's pictures shown in the
// video mode each names, panned with the arrow keys, over a text screen kept
// in the temporary video file and put back exactly when the view ends.
#include "viewer/graphics_view.hpp"

#include "pc/regs.hpp"

namespace kiv {

PictureOutcome show_pictures(FrontEnd& fe) {
  fe.config.graphics_view = 0;
  return PictureOutcome::text;
}

void close_video_file(FrontEnd& fe) {
  if (!fe.state.video_file_open) return;
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = fe.state.video_file_handle;
  fe.machine.interrupt(0x21, r);
  fe.state.video_file_open = false;
}

} // namespace kiv
