#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format has it, and names
# the files. Run `bash scripts/check_format.sh --fix` to format them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
