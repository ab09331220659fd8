#!/usr/bin/env bash
# The main job: builds the system, compiles the bundled manual and starts a
# session (kivpc) on this terminal with the help program loaded and using
# the manual. Without a terminal it lists the manual, says how to start the
# session, and ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh" -DKIV_TESTS=OFF -DKIV_BENCH=OFF
cd "$build/docs"
export PATH="$build/bin:$PATH"

if [ ! -t 0 ] || [ ! -t 1 ]; then
  kivlist manual
  echo
  echo "No terminal here, so no session was started. In a terminal of at least 80 x 25, run:"
  echo "  cd $build/docs && PATH=$build/bin:\$PATH kivtop"
  echo "then, in the shell it gives you: kivuse manual, and Alt+/ for help."
  exit 0
fi

# The session starts with kivtop loaded; its shell first points it at the manual.
export KIV_PRELOAD="kivtop=$build/bin/kivtop"
exec kivpc sh -c 'kivuse manual; echo "Help is resident: Alt+/ pops it up. Type exit to leave."; exec "${SHELL:-/bin/sh}"'
