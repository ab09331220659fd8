#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh" -DKIV_TESTS=ON -DKIV_BENCH=ON "$@"
# KIV_CTEST_ARGS: more ctest arguments, e.g. -LE terminal.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ${KIV_CTEST_ARGS:-}
