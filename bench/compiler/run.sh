#!/usr/bin/env bash
# Compiles a generated help source with kivcomp and reports wall time,
# throughput and peak memory, side by side with gzip -1 on the same file.
# Usage: bench/compiler/run.sh [keywords] [build dir]   (default 100000, build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
keywords=${1:-100000}
build=${2:-${BUILD_DIR:-$root/build}}
[ -x "$build/bin/kivcomp" ] && [ -x "$build/bench/kivcomp_bench_source" ] ||
  { echo "build first: bash scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kivcomp_bench_source" "$keywords" "$work/bench.src"
size=$(stat -c %s "$work/bench.src")
cat "$work/bench.src" > /dev/null # both runs start with the source in the page cache

# measure NAME COMMAND...: best of three runs, wall seconds and peak KB.
measure() {
  local name=$1; shift
  local best_time="" best_rss=""
  for _ in 1 2 3; do
    rm -f bench.KIV # every compile starts without an old help file
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" ||
      { echo "$name failed:"; cat "$work/err.txt"; exit 1; }
    read -r t rss < "$work/time.txt"
    if [ -z "$best_time" ] || awk "BEGIN{exit !($t < $best_time)}"; then best_time=$t; best_rss=$rss; fi
  done
  awk -v n="$name" -v t="$best_time" -v m="$best_rss" -v s="$size" \
    'BEGIN{ mbs = (t > 0) ? s / 1e6 / t : 0;
            printf "%-10s %8.2f s %9.1f MB/s %9.1f MB peak\n", n, t, mbs, m / 1024 }'
  echo "$best_time" > "$work/$name.t"
}

cd "$work"
printf 'source: %d keywords, %.1f MB\n' "$keywords" "$(awk -v s="$size" 'BEGIN{print s/1e6}')"
measure kivcomp env KIV_CONSOLE=/dev/null "$build/bin/kivcomp" bench
measure gzip gzip -1 -c bench.src
awk -v k="$(cat kivcomp.t)" -v g="$(cat gzip.t)" \
  'BEGIN{ if (g > 0) printf "kivcomp / gzip -1 time: %.2f (goal: at most 0.50)\n", k / g }'
printf 'help file: %.1f MB\n' "$(awk -v s="$(stat -c %s bench.KIV)" 'BEGIN{print s/1e6}')"
