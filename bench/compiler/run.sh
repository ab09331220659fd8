#!/usr/bin/env bash
# Compiles a generated help source with kivcomp and reports wall time, CPU
# time (user + system), throughput and peak memory, side by side with
# gzip -1 on the same file. Usage: bench/compiler/run.sh [keywords] [build
# dir] [runs] (defaults: 100000 keywords, build/, 5 runs). The two commands
# take turns, so both see the same load; the figures are medians of the
# runs (peak memory: the largest), and the ratios are those of the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
keywords=${1:-100000}
build=$(cd "${2:-${BUILD_DIR:-$root/build}}" && pwd)
runs=${3:-5}
[ -x "$build/bin/kivcomp" ] && [ -x "$build/bench/kivcomp_bench_source" ] && [ -x "$build/bench/kivcomp_bench_time" ] ||
  { echo "build first: bash scripts/build.sh -DKIV_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kivcomp_bench_source" "$keywords" "$work/bench.src"
size=$(stat -c %s "$work/bench.src")
cat "$work/bench.src" > /dev/null # both start with the source in the page cache

# run NAME COMMAND...: one timed run, its figures appended to NAME.runs.
run() {
  local name=$1; shift
  "$build/bench/kivcomp_bench_time" "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" ||
    { echo "$name failed:"; cat "$work/err.txt"; exit 1; }
  cat "$work/time.txt" >> "$work/$name.runs"
}

# summary NAME: median wall, median CPU and largest peak of NAME.runs.
summary() {
  local wall cpu rss
  wall=$(awk '{print $1}' "$work/$1.runs" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  cpu=$(awk '{print $2 + $3}' "$work/$1.runs" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  rss=$(awk '$4 > m {m = $4} END{print m}' "$work/$1.runs")
  echo "$wall $cpu $rss"
}

cd "$work"
printf 'source: %d keywords, %.1f MB; %d runs each; load average %s\n' "$keywords" \
  "$(awk -v s="$size" 'BEGIN{print s/1e6}')" "$runs" "$(cut -d' ' -f1 /proc/loadavg)"
for _ in $(seq "$runs"); do
  rm -f bench.KIV
  run kivcomp env KIV_CONSOLE=/dev/null "$build/bin/kivcomp" bench
  run gzip gzip -1 -c bench.src
done
read -r kw kc km <<< "$(summary kivcomp)"
read -r gw gc gm <<< "$(summary gzip)"
for row in "kivcomp $kw $kc $km" "gzip $gw $gc $gm"; do
  read -r n t c m <<< "$row"
  awk -v n="$n" -v t="$t" -v c="$c" -v m="$m" -v s="$size" \
    'BEGIN{ printf "%-8s %7.3f s wall %7.3f s CPU %7.1f MB/s %6.1f MB peak\n", n, t, c, (t > 0) ? s / 1e6 / t : 0, m / 1024 }'
done
awk -v k="$kw" -v g="$gw" -v kc="$kc" -v gc="$gc" -v m="$km" \
  'BEGIN{ printf "kivcomp / gzip -1: CPU %.2f (goal: at most 0.40), wall %.2f (goal: at most 0.20); peak %.1f MB (goal: under 16)\n", kc / gc, k / g, m / 1024 }'
printf 'help file: %.1f MB\n' "$(awk -v s="$(stat -c %s bench.KIV)" 'BEGIN{print s/1e6}')"
printf 'load average after: %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
