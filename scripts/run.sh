#!/usr/bin/env bash
# The main job: builds the system, compiles the bundled manual and lists it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh" -DKIV_TESTS=OFF -DKIV_BENCH=OFF
cd "$build/docs"
"$build/bin/kivlist" manual
