// The installer's terminal front end: KIVPINST on a simulated PC of its
// own whose screen is shown in the user's terminal by the session's
// renderer and whose keyboard is fed by the session's key decoder, so that
// the hot keys it captures are exactly those a session delivers.
#pragma once

namespace kiv {

// Runs KIVPINST on `kivtop` in the current directory; the exit status is 0
// when the user left through the save question, 1 otherwise.
[[nodiscard]] int pinst_terminal_main();

} // namespace kiv
