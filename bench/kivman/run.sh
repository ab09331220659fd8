#!/usr/bin/env bash
# kivman on every section 1 and 8 page of this machine, beside rendering
# the same pages to plain text with man (the cost a user already accepts
# for reading them), both with the same number of jobs; then a second,
# incremental run after ten pages were touched, and the same ten pages
# built alone. The pages are copied to a scratch manual path first, so
# touching them leaves the machine's own pages alone.
# Usage: bench/kivman/run.sh [jobs] [build dir]   (defaults: 6, build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-6}
build=${2:-${BUILD_DIR:-$root/build}}
[ -x "$build/bin/kivman" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man" "$work/out"
for dir in $(manpath -q | tr ':' ' '); do
  for s in 1 8; do
    [ -d "$dir/man$s" ] && cp -a "$dir/man$s" "$work/man/" 2>/dev/null || true
  done
done
pages=$(find "$work/man" -type f | wc -l)
[ "$pages" -gt 0 ] || { echo "no manual pages in sections 1 and 8 on this machine" >&2; exit 1; }
export MANPATH=$work/man XDG_CACHE_HOME=$work/cache KIV_CONSOLE=/dev/null

# timed OUTPUT COMMAND...: wall seconds of the command, its standard
# output to OUTPUT
timed() {
  local out=$1 start end
  shift
  start=$(date +%s.%N)
  "$@" > "$out"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN{printf "%.2f", e - s}'
}

printf '%d page files in sections 1 and 8, %d jobs; load average %s\n' "$pages" "$jobs" "$(cut -d' ' -f1 /proc/loadavg)"

cd "$work/out"
full=$(timed "$work/full.txt" "$build/bin/kivman" -q -j "$jobs")
printf 'kivman, full build:         %6.2f s  (%s)\n' "$full" "$(head -1 "$work/full.txt")"

plain=$(timed /dev/null bash -c "find '$work/man' -type f -print0 |
  MANWIDTH=76 MANPAGER=cat xargs -0 -P '$jobs' -n 32 sh -c 'for f; do man -l \"\$f\" > /dev/null 2>&1; done' sh")
printf 'man to plain text:          %6.2f s\n' "$plain"
awk -v k="$full" -v m="$plain" 'BEGIN{ if (m > 0) printf "kivman / man wall time:      %.2f (goal: at most 1.00)\n", k / m }'

# Ten pages spread over the set, touched as an upgrade would.
mapfile -t ten < <(find "$work/man" -type f | sort | awk -v n="$pages" 'NR % int(n / 10 + 1) == 1' | head -10)
touch "${ten[@]}"
incremental=$(timed "$work/incremental.txt" "$build/bin/kivman" -q -j "$jobs")
printf 'kivman, ten pages touched:  %6.2f s  (%s)\n' "$incremental" "$(sed -n 2p "$work/incremental.txt")"
mkdir -p "$work/alone"
cd "$work/alone"
alone=$(XDG_CACHE_HOME=$work/cache-alone timed /dev/null "$build/bin/kivman" -q -j "$jobs" "${ten[@]}")
printf 'the ten pages alone:        %6.2f s\n' "$alone"
awk -v i="$incremental" -v a="$alone" 'BEGIN{ printf "incremental run less the ten pages: %.2f s (goal: under 1.00)\n", i - a }'
printf 'help file: %.1f MB\n' "$(awk -v s="$(stat -c %s "$work/out/man.KIV")" 'BEGIN{print s/1e6}')"

# Every page's name(section) is a keyword, unless it is longer than a
# keyword may be.
"$build/bin/kivlist" "$work/out/man" | tail -n +2 | sed 's/ *$//' | sort -u > "$work/keywords.txt"
find "$work/man" \( -type f -o -type l \) -printf '%f\n' | sed -E 's/\.(gz|bz2|xz|lzma|Z|zst)$//; s/^(.*)\.([^.]+)$/\1(\2)/' |
  awk 'length($0) <= 76' | sort -u > "$work/names.txt"
missing=$(comm -23 "$work/names.txt" "$work/keywords.txt" | wc -l)
printf 'page names not among the keywords: %d of %d\n' "$missing" "$(wc -l < "$work/names.txt")"
