#!/bin/sh
# The layer check passes on the tree as it is, and fails, naming the file and
# line, when a copy of the tree gains a forbidden include: a low folder using
# a high one, and a library file using what only its program's main may.
set -eu
source_dir=$1
check="$source_dir/scripts/check_layers.py"
python3 "$check" "$source_dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in $(sed -n 's/^| `\([a-z_]*\)\/` |.*/\1/p' "$source_dir/README.md"); do
  cp -r "$source_dir/$folder" "$work/"
done
cp "$source_dir/README.md" "$work/"
python3 "$check" "$work"

expect_refused() {  # FILE INCLUDE MESSAGE
  cp "$work/$1" "$work/$1.kept"
  printf '#include "%s"\n' "$2" >>"$work/$1"
  if python3 "$check" "$work" >"$work/out"; then
    echo "not refused: $1 including $2"; exit 1
  fi
  grep -q "^$1:[0-9]*: $3\$" "$work/out" || { echo "unexpected report:"; cat "$work/out"; exit 1; }
  mv "$work/$1.kept" "$work/$1"
}
expect_refused format/collation.hpp session/session_host.hpp "format/ may not use session/"
expect_refused pc/memory.hpp tests/support/scenario.hpp "pc/ may not use tests/"
expect_refused viewer/kivtop.cpp client/resident_launcher.hpp "viewer/ may not use client/"
expect_refused config/block_file.cpp resident/kernel.hpp "config/ may not use resident/"

# The same include is allowed in the program's main.
printf '#include "client/resident_launcher.hpp"\n' >>"$work/viewer/kivtop_main.cpp"
python3 "$check" "$work"
echo "layer check holds"
