#!/bin/sh
# The fresh-install path as a new user meets it: `cmake --install` into a
# temporary prefix (case prefix) or the Debian package installed by dpkg
# (case deb, removed again afterwards), PATH to it, kivtop in tmux, Alt+/ shows the Main Menu and M
# the keywords of the installed manual; every installed manual page renders.
# Case pages checks the page sources with mandoc's linter.
# Usage: install_test.sh pages|prefix|deb BUILD_DIR SOURCE_DIR
# Exit 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1
build=$2
source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kiv-install-XXXXXX")
sock="kiv-install-$$"
installed_deb=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  [ -n "$installed_deb" ] && dpkg -r kiv >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
. "$source/tests/support/tmux_steps.sh"

# Every page renders with man -l and names its command.
check_pages() {
  pages=$1
  bin=$2
  for command in "$bin"/*; do
    name=${command##*/}
    page="$pages/$name.1.gz"
    [ -f "$page" ] || { echo "FAIL: $name has no manual page in $pages"; exit 1; }
    text=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "FAIL: man -l $page: $text"; exit 1; }
    echo "$text" | grep -q "^NAME" || { echo "FAIL: $page has no NAME section: $text"; exit 1; }
    echo "$text" | grep -q "$name" || { echo "FAIL: $page does not name $name"; exit 1; }
  done
}

# kivtop from PATH=$1 in a directory it cannot write: the start-up lines,
# the Main Menu, and the keywords of the manual at $2.
run_kivtop() {
  bin=$1
  manual=$2
  command -v tmux >/dev/null 2>&1 || { echo "tmux missing"; exit 77; }
  first=$("$bin/kivlist" "${manual%.KIV}" | sed -n 2p)
  [ -n "$first" ] || { echo "FAIL: kivlist finds no keywords in $manual"; exit 1; }
  tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 -s t -c / \
    "env -u KIV_SESSION TERM=xterm-256color PATH=$bin:/usr/bin:/bin sh"
  keys "cd /proc && kivtop" Enter
  wait_for "returns to the last entry viewed"
  # The start-up's last line ends, so the shell's next output starts a line.
  screen | grep -q "^Kivtop loading$" || fail "'Kivtop loading' does not end its line"
  screen | grep -q "^Alt+/ pops up help" || fail "the hot key is not named"
  keys M-/
  wait_for "enu search"
  wait_for "hange file"
  keys M
  wait_for "$first"
  keys Escape
  wait_gone "$first"
  # The manual has a title: Change file's "?" shows it.
  keys M-/
  wait_for "hange file"
  keys C
  wait_for "Current File:"
  wait_for "manual.KIV"
  keys ?
  wait_for "manual.KIV: The KIV help system manual"
  keys Space
  wait_gone "The KIV help system manual"
  keys Escape
  wait_gone "Current File:"
}

case "$case_name" in
pages)
  command -v mandoc >/dev/null 2>&1 || { echo "mandoc missing"; exit 77; }
  for page in "$source"/docs/man/*.1 "$source"/docs/man/*.5; do
    out=$(mandoc -T lint -W warning "$page" 2>&1)
    [ -z "$out" ] || { echo "FAIL: $out"; exit 1; }
  done
  ;;
prefix)
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
  [ -f "$prefix/share/kiv/manual.KIV" ] || { echo "FAIL: no manual"; exit 1; }
  for command in kivcomp kivtop kivpc kivuse kivpic; do
    [ -x "$prefix/bin/$command" ] || { echo "FAIL: $command not installed"; exit 1; }
  done
  check_pages "$prefix/share/man/man1" "$prefix/bin"
  [ -f "$prefix/share/man/man5/kiv-programs.5.gz" ] || { echo "FAIL: the programs file's page is not installed"; exit 1; }
  # kivman turns the installed pages into help like any others.
  (cd "$work" && "$prefix/bin/kivman" -q -o kiv "$prefix"/share/man/man1/*.1.gz >/dev/null) || { echo "FAIL: kivman of the pages"; exit 1; }
  for command in kivpic kivtop kivcomp; do
    "$prefix/bin/kivlist" "$work/kiv" | grep -q "^$command " || { echo "FAIL: no $command in kivman's help of the pages"; exit 1; }
  done
  run_kivtop "$prefix/bin" "$prefix/share/kiv/manual.KIV"
  # A prefix too deep for kivtop's 64-character help file name is refused
  # with the reason, not installed with a name cut short.
  deep="$work/$(printf '%070d' 0)"
  if cmake --install "$build" --prefix "$deep" >"$work/deep.log" 2>&1; then echo "FAIL: a prefix of ${#deep} characters was taken"; exit 1; fi
  grep -q "too long for the 64 characters of the help file name" "$work/deep.log" || { cat "$work/deep.log"; echo "FAIL: no reason given"; exit 1; }
  ;;
deb)
  for tool in cpack dpkg dpkg-deb; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool missing"; exit 77; }
  done
  [ "$(id -u)" = 0 ] || { echo "dpkg -i needs root"; exit 77; }
  (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
  deb=$(ls "$work"/package/kiv_*.deb)
  info=$(dpkg-deb -I "$deb") || { echo "FAIL: dpkg-deb -I"; exit 1; }
  echo "$info" | grep -q "Package: kiv" || { echo "FAIL: $info"; exit 1; }
  dpkg-deb -c "$deb" | grep -q "usr/share/kiv/manual.KIV" || { echo "FAIL: no manual in the package"; exit 1; }
  if command -v lintian >/dev/null 2>&1; then
    # Errors only: warnings and notes are matters of taste.
    lintian "$deb" >"$work/lintian.log" 2>&1
    if grep -q "^E:" "$work/lintian.log"; then cat "$work/lintian.log"; echo "FAIL: lintian errors"; exit 1; fi
  fi
  # One package test at a time on a machine: they install the same package.
  exec 9>"${TMPDIR:-/tmp}/kiv-deb-test.lock"
  flock -w 240 9 || { echo "FAIL: another package test holds the lock"; exit 1; }
  if dpkg -s kiv >/dev/null 2>&1; then echo "a kiv package is installed already; not touching it"; exit 77; fi
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "FAIL: dpkg -i"; exit 1; }
  installed_deb=yes
  for name in $(dpkg -L kiv | sed -n 's|^/usr/bin/||p'); do
    [ -f "/usr/share/man/man1/$name.1.gz" ] || { echo "FAIL: $name has no manual page"; exit 1; }
    MANWIDTH=80 man -l "/usr/share/man/man1/$name.1.gz" | grep -q "^NAME" || { echo "FAIL: the page of $name does not render"; exit 1; }
  done
  run_kivtop /usr/bin /usr/share/kiv/manual.KIV
  ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
echo "PASS $case_name"
