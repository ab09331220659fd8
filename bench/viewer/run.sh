#!/usr/bin/env bash
# The reader benchmark: generates a help source of 100 000 keywords (the
# compiler benchmark's generator) with one more entry at the end of the
# index whose text nothing else holds, compiles it with kivcomp, and runs
# bench_viewer: request-1 lookups, an entry drawn, the full-text scan. The
# scan is set beside grep -c on the file's text decoded and zcat | grep -c
# on that text after gzip -1 (best of three each).
# Usage: bench/viewer/run.sh [keywords] [build dir] (100000, build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
keywords=${1:-100000}
build=${2:-${BUILD_DIR:-$root/build}}
for f in bin/kivcomp bench/kivcomp_bench_source bench/bench_viewer; do
  [ -x "$build/$f" ] || { echo "build first: $build/$f is missing" >&2; exit 1; }
done
text="quixotic zephyr"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# kivcomp takes at most 100 000 keywords: the generated ones and the last.
"$build/bench/kivcomp_bench_source" "$((keywords - 1))" bench.src
printf '*zzzz_last_entry\r\nThe one line that says %s.\r\n' "$text" >> bench.src
KIV_CONSOLE=/dev/null "$build/bin/kivcomp" bench > /dev/null
"$build/bench/bench_viewer" --dump bench.KIV bench.txt
gzip -1 -c bench.txt > bench.txt.gz
printf 'text decoded: %.1f MB, gzip -1: %.1f MB; load average %s\n' \
  "$(awk -v s="$(stat -c %s bench.txt)" 'BEGIN{print s/1e6}')" \
  "$(awk -v s="$(stat -c %s bench.txt.gz)" 'BEGIN{print s/1e6}')" "$(cut -d' ' -f1 /proc/loadavg)"

# best NAME COMMAND: the best wall time of three runs, with its CPU time.
best() {
  local name=$1; shift
  local b="" bc=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o time.txt bash -c "$*" > out.txt
    read -r t u s < time.txt
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; bc=$(awk "BEGIN{print $u + $s}"); fi
  done
  printf '%-28s %6.3f s wall %6.3f s CPU, count %s\n' "$name" "$b" "$bc" "$(cat out.txt)"
}
cat bench.txt bench.txt.gz > /dev/null
best "grep -c (decoded text)" "grep -c '$text' bench.txt"
best "zcat | grep -c (gzip -1)" "zcat bench.txt.gz | grep -c '$text'"
"$build/bench/bench_viewer" bench.KIV "$text"
