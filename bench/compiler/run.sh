#!/usr/bin/env bash
# Compiles a generated help source with kivcomp and reports wall time, CPU
# time, throughput and peak memory, side by side with gzip -1 on the same
# file. Usage: bench/compiler/run.sh [keywords] [build dir]
# (defaults: 100000 keywords, build/). Best of three runs each.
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
cat "$work/bench.src" > /dev/null # both start with the source in the page cache

# measure NAME PREPARE COMMAND...: PREPARE runs (untimed) before each run.
measure() {
  local name=$1 prepare=$2; shift 2
  local best="" best_cpu="" best_rss=""
  for _ in 1 2 3; do
    eval "$prepare"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" ||
      { echo "$name failed:"; cat "$work/err.txt"; exit 1; }
    read -r t u s rss < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then
      best=$t; best_cpu=$(awk "BEGIN{print $u + $s}"); best_rss=$rss
    fi
  done
  awk -v n="$name" -v t="$best" -v c="$best_cpu" -v m="$best_rss" -v s="$size" \
    'BEGIN{ mbs = (t > 0) ? s / 1e6 / t : 0;
            printf "%-8s %6.2f s wall %6.2f s CPU %7.1f MB/s %6.1f MB peak\n", n, t, c, mbs, m / 1024 }'
  echo "$best" > "$work/$name.t"
  echo "$best_cpu" > "$work/$name.c"
}

cd "$work"
printf 'source: %d keywords, %.1f MB; load average %s\n' "$keywords" \
  "$(awk -v s="$size" 'BEGIN{print s/1e6}')" "$(cut -d' ' -f1 /proc/loadavg)"
measure kivcomp "rm -f bench.KIV" env KIV_CONSOLE=/dev/null "$build/bin/kivcomp" bench
measure gzip ":" gzip -1 -c bench.src
awk -v k="$(cat kivcomp.t)" -v g="$(cat gzip.t)" -v kc="$(cat kivcomp.c)" -v gc="$(cat gzip.c)" \
  'BEGIN{ if (g > 0 && gc > 0) printf "kivcomp / gzip -1: CPU %.2f (goal: at most 0.40), wall %.2f (goal: at most 0.20)\n", kc / gc, k / g }'
printf 'help file: %.1f MB\n' "$(awk -v s="$(stat -c %s bench.KIV)" 'BEGIN{print s/1e6}')"
