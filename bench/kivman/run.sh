#!/usr/bin/env bash
# kivman on this machine's section 1 and 8 pages (all, or the first COUNT
# in name order), beside the anchor: mandoc with kivman's flags on the same
# pages, 32 pages per process, on as many jobs, its text kept in a file per
# job as kivman keeps it (see README.md; the same with the text thrown away
# is shown too). The anchor is given the pages decompressed beforehand (mandoc 1.14 reads only
# the first of several compressed files given to one process right), so it
# counts the rendering alone. Then: the same build with every page rendered
# alone (KIVMAN_BATCH=1) must give the same file byte for byte; a run with
# nothing changed; a run after ten pages were touched. Figures are medians
# of three; CPU is user + system of the process and its children. The pages
# are copied to a scratch manual path, so the machine's own stay untouched.
# Usage: bench/kivman/run.sh [jobs] [count] [build dir] (6, all, build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-6}
count=${2:-all}
build=${3:-${BUILD_DIR:-$root/build}}
[ -x "$build/bin/kivman" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
command -v mandoc > /dev/null || { echo "mandoc is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man" "$work/plain" "$work/out"
# Every page file of sections 1 and 8 on the manual path, by name.
for dir in $(manpath -q | tr ':' ' '); do
  for s in 1 8; do
    [ -d "$dir/man$s" ] && find "$dir/man$s" -maxdepth 1 \( -type f -o -type l \) -printf "%f $s %p\n"
  done
done | sort -k1,1 -s > "$work/all.txt"
[ "$count" = all ] || { head -n "$count" "$work/all.txt" > "$work/some.txt"; mv "$work/some.txt" "$work/all.txt"; }
while read -r _ s path; do
  mkdir -p "$work/man/man$s"
  cp -a "$path" "$work/man/man$s/" 2> /dev/null || true
done < "$work/all.txt"
pages=$(find "$work/man" \( -type f -o -type l \) | wc -l)
[ "$pages" -gt 0 ] || { echo "no manual pages in sections 1 and 8 on this machine" >&2; exit 1; }
(cd "$work/man" && find . -type f -print0 | while IFS= read -r -d '' f; do
  mkdir -p "$work/plain/$(dirname "$f")"
  zcat -f "$f" > "$work/plain/${f%.gz}"
done)
export MANPATH=$work/man KIV_CONSOLE=/dev/null

# measure NAME PREPARE COMMAND...: median of three runs (PREPARE, untimed,
# before each) of wall time, CPU time and peak memory.
measure() {
  local name=$1 prepare=$2; shift 2
  : > "$work/runs.txt"
  for _ in 1 2 3; do
    eval "$prepare"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > "$work/$name.out" 2> "$work/$name.err" ||
      { echo "$name failed:"; cat "$work/$name.err"; exit 1; }
    read -r t u s rss < "$work/time.txt"
    echo "$t $(awk -v u="$u" -v s="$s" 'BEGIN{print u + s}') $rss" >> "$work/runs.txt"
  done
  local median
  median=$(for col in 1 2 3; do cut -d' ' -f"$col" "$work/runs.txt" | sort -g | sed -n 2p; done | tr '\n' ' ')
  echo "$median" > "$work/$name.m"
  read -r t c m <<< "$median"
  printf '%-26s %7.3f s wall %7.2f s CPU %7.1f MB peak\n' "$name" "$t" "$c" "$(awk -v m="$m" 'BEGIN{print m / 1024}')"
}

printf '%d page files (%s of sections 1 and 8), %d jobs; load average %s\n' "$pages" "$count" "$jobs" "$(cut -d' ' -f1 /proc/loadavg)"
cd "$work/out"
measure "kivman, full build" "rm -rf '$work/cache' man.KIV" env XDG_CACHE_HOME="$work/cache" "$build/bin/kivman" -q -j "$jobs"
sed -n 1,2p "$work/kivman, full build.out"
# Job k renders batches k, k + jobs, ... one after another into its own
# file: no process more per batch than xargs starts.
(cd "$work/plain" && find . -type f | sort > "$work/plain.txt")
mkdir -p "$work/anchor"
measure "mandoc, 32 a process" "rm -f '$work'/anchor/*" bash -c "cd '$work/plain' && for k in \$(seq 0 $((jobs - 1))); do
  awk -v k=\$k -v j='$jobs' 'int((NR - 1) / 32) % j == k' '$work/plain.txt' |
    xargs -d '\\n' -n 32 mandoc -W unsupp -T utf8 -O width=76 > '$work/anchor/'\$k 2> /dev/null &
done; wait"
measure "  the same, text dropped" ":" bash -c "cd '$work/plain' && find . -type f -print0 |
  xargs -0 -P '$jobs' -n 32 mandoc -W unsupp -T utf8 -O width=76 > /dev/null 2>&1 || true"
awk -v k="$(cat "$work/kivman, full build.m")" -v a="$(cat "$work/mandoc, 32 a process.m")" \
  -v d="$(cat "$work/  the same, text dropped.m")" 'BEGIN{
  split(k, K, " "); split(a, A, " "); split(d, D, " ");
  printf "kivman / anchor: CPU %.2f (goal: at most 1.20), wall %.2f; with the text dropped: CPU %.2f\n",
    K[2] / A[2], K[1] / A[1], K[2] / D[2] }'

mkdir -p "$work/alone" && cd "$work/alone"
XDG_CACHE_HOME=$work/cache-alone KIVMAN_BATCH=1 "$build/bin/kivman" -q -j "$jobs" > /dev/null
if cmp -s "$work/alone/man.KIV" "$work/out/man.KIV"; then echo "every page rendered alone: the same help file"
else echo "every page rendered alone: A DIFFERENT HELP FILE"; fi

cd "$work/out"
measure "kivman, nothing changed" ":" env XDG_CACHE_HOME="$work/cache" "$build/bin/kivman" -q -j "$jobs"
echo "  (goal: under 0.1 s wall and 20 MB; $(tail -1 "$work/kivman, nothing changed.out"))"
mapfile -t ten < <(find "$work/man" -type f | sort | awk -v n="$pages" 'NR % int(n / 10 + 1) == 1' | head -10)
measure "kivman, ten pages touched" 'touch "${ten[@]}"' env XDG_CACHE_HOME="$work/cache" "$build/bin/kivman" -q -j "$jobs"
printf 'help file: %.1f MB\n' "$(awk -v s="$(stat -c %s "$work/out/man.KIV")" 'BEGIN{print s/1e6}')"

# Every page's name(section) is a keyword, unless it is longer than a
# keyword may be.
"$build/bin/kivlist" "$work/out/man" | tail -n +2 | sed 's/ *$//' | sort -u > "$work/keywords.txt"
find "$work/man" \( -type f -o -type l \) -printf '%f\n' | sed -E 's/\.(gz|bz2|xz|lzma|Z|zst)$//; s/^(.*)\.([^.]+)$/\1(\2)/' |
  awk 'length($0) <= 76' | sort -u > "$work/names.txt"
printf 'page names not among the keywords: %d of %d\n' "$(comm -23 "$work/names.txt" "$work/keywords.txt" | wc -l)" "$(wc -l < "$work/names.txt")"
