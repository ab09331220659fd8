#!/usr/bin/env bash
# kivinfo on every Info manual of this machine beside info printing the
# same manuals whole (info --subnodes -o -, the cost a user already accepts
# for reading them); then a run in which nothing changed, and one after a
# manual was touched: the wall time of each, its CPU time and peak memory
# from /usr/bin/time. The manuals are copied to a scratch Info path first, so
# touching one leaves the machine's own alone.
# Usage: bench/kivinfo/run.sh [build dir]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)
[ -x "$build/bin/kivinfo" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
command -v info > /dev/null || { echo "info is not installed (Debian package info)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/info" "$work/out"
cp -a /usr/share/info/. "$work/info/"
mapfile -t manuals < <(cd "$work/info" && ls | sed -nE 's/^(.*)\.info(\.gz)?$/\1/p' | sort -u)
[ "${#manuals[@]}" -gt 0 ] || { echo "no Info manuals in /usr/share/info" >&2; exit 1; }
export INFOPATH=$work/info XDG_CACHE_HOME=$work/cache KIV_CONSOLE=/dev/null

# measured NAME COMMAND...: one line of wall seconds, CPU seconds and peak
# memory; the command's standard output goes to $work/NAME.txt
measured() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/$name.cpu" "$@" > "$work/$name.txt" 2> /dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" '{ printf "%.3f %s\n", e - s, $0 }' "$work/$name.cpu" > "$work/$name.time"
  awk -v n="$name" '{ printf "%-30s %6.3f s wall, %6.2f s CPU, %6.1f MB peak\n", n, $1, $2 + $3, $4 / 1024 }' "$work/$name.time"
}

printf '%d manuals in /usr/share/info; load average %s\n' "${#manuals[@]}" "$(cut -d' ' -f1 /proc/loadavg)"
cd "$work/out"
measured "kivinfo, full build" "$build/bin/kivinfo" -q
head -3 "$work/kivinfo, full build.txt"
measured "info --subnodes, same manuals" bash -c 'for m; do info --subnodes -f "$INFOPATH/$m" -o - 2>/dev/null; done' sh "${manuals[@]}"
printf 'info printed %d lines\n' "$(wc -l < "$work/info --subnodes, same manuals.txt")"
awk -v k="$(cut -d' ' -f1 "$work/kivinfo, full build.time")" -v i="$(cut -d' ' -f1 "$work/info --subnodes, same manuals.time")" \
  'BEGIN{ if (i > 0) printf "kivinfo / info wall time:   %.2f (goal: at most 1.00)\n", k / i }'
measured "kivinfo, nothing changed" "$build/bin/kivinfo" -q
cat "$work/kivinfo, nothing changed.txt"
touch "$(ls "$work/info"/grep.info* 2>/dev/null | head -1 || ls "$work/info"/*.info* | head -1)"
measured "kivinfo, one manual touched" "$build/bin/kivinfo" -q
sed -n 2p "$work/kivinfo, one manual touched.txt"
printf 'help file: %.1f MB, %d keywords\n' "$(awk -v s="$(stat -c %s "$work/out/info.KIV")" 'BEGIN{print s/1e6}')" \
  "$("$build/bin/kivlist" "$work/out/info" | head -1)"
