#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh" -DKIV_TESTS=ON -DKIV_BENCH=ON "$@"
# KIV_CTEST_ARGS: more ctest arguments, e.g. -LE terminal.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -LE terminal ${KIV_CTEST_ARGS:-}
# The tests that drive a real terminal in real time (label "terminal") run
# one at a time, after the others, so that no other test competes with them
# for the machine. Each waits on what it needs; none is tried twice.
if [[ " ${KIV_CTEST_ARGS:-} " != *" -LE terminal "* ]]; then
  ctest --test-dir "$build" --output-on-failure -L terminal
fi
