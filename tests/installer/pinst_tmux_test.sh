#!/bin/sh
# kivpinst end to end in tmux, as a person uses it: keys sent to a real
# terminal, the screen read back with capture-pane, the file compared with
# cmp. Usage: pinst_tmux_test.sh CASE BIN_DIR TESTS_DIR
# Exit 77 (skipped) when what a case needs is not built or tmux is missing.
set -u
case_name=$1
bin=$2
tests=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux missing"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pinst-tmux-XXXXXX")
sock="pinst-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -f "$work/../pinst-tmux-$$.conf"
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
# Waits (up to 20 s) until the screen shows the text.
wait_for() {
  i=0
  while ! screen | grep -qF -- "$1"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "no '$1' on the screen"
    sleep 0.1
  done
}
keys() { tmux -L "$sock" send-keys -t t "$@"; sleep 0.3; }
start() {
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s t -c "$work" \
    "env TERM=xterm-256color PATH=$bin:\$PATH sh -c '$1; echo EXIT=\$?; sleep 60'"
}
# A second tmux server on a socket of its own: a new server on the name of
# one just killed can meet it still shutting down.
next_server() {
  tmux -L "$sock" kill-server 2>/dev/null
  sock="$sock-next"
}
size_of() { wc -c <"$1" | tr -d ' '; }

stand_in="$tests/config_block_probe"
[ -x "$stand_in" ] || { echo "stand-in not built"; exit 77; }

case "$case_name" in
colours)
  # Change two colours and save: cmp lists only their bytes.
  cp "$stand_in" "$work/kivtop"
  cp "$work/kivtop" "$work/before"
  start "kivpinst"
  wait_for "KIVPINST 1.0"
  wait_for "Set the video attributes used by Kivdoc"
  keys S
  wait_for "ENTER:accept new colors"
  keys Up
  keys Left Up Up
  keys Enter
  keys E
  wait_for "Save changes to file?"
  keys Y
  wait_for "EXIT=0"
  block=$(( $(size_of "$work/before") - 4096 ))
  expected=$(printf '%d 17 20\n%d 141 143\n' $((block + 106 + 1)) $((block + 358 + 1)))
  got=$(cmp -l "$work/before" "$work/kivtop" | awk '{print $1, $2, $3}')
  [ "$got" = "$expected" ] || fail "cmp shows: $got (expected $expected)"
  ;;
no)
  # Edits answered with NO leave the file as it was.
  cp "$stand_in" "$work/kivtop"
  cp "$work/kivtop" "$work/before"
  start "kivpinst"
  wait_for "Exit/save"
  keys M Space Enter P BSpace 5 F10 E
  wait_for "Save changes to file?"
  keys N
  wait_for "EXIT=0"
  cmp "$work/before" "$work/kivtop" || fail "the file changed"
  ;;
full-disk)
  # Under a file-size limit smaller than the file the save fails cleanly.
  cp "$stand_in" "$work/kivtop"
  cp "$work/kivtop" "$work/before"
  start "ulimit -f 4; kivpinst"
  wait_for "Exit/save"
  keys S Up Enter E
  wait_for "Save changes to file?"
  keys Y
  wait_for "Write error on KIVTOP.EXE - reinstall"
  wait_for "EXIT=1"
  cmp "$work/before" "$work/kivtop" || fail "the file changed"
  [ "$(ls -A "$work" | wc -l)" -eq 2 ] || fail "a temporary file was left: $(ls -A "$work")"
  ;;
not-kivtop)
  head -c 20000 /dev/zero >"$work/kivtop"
  start "kivpinst"
  wait_for "Not a valid KIVTOP.EXE file"
  wait_for "EXIT=1"
  [ "$(size_of "$work/kivtop")" -eq 20000 ] || fail "the file changed"
  ;;
sigterm)
  # SIGTERM in the middle of an edit: the terminal comes back from the
  # installer's screen, the file is untouched.
  cp "$stand_in" "$work/kivtop"
  cp "$work/kivtop" "$work/before"
  printf 'set -g remain-on-exit on\nset -gw remain-on-exit on\n' >"$work/../pinst-tmux-$$.conf"
  tmux -L "$sock" -f "$work/../pinst-tmux-$$.conf" new-session -d -x 80 -y 25 -s t -c "$work" \
    "env TERM=xterm-256color $bin/kivpinst"
  # Said again once the server runs, in case it had not read the file yet.
  tmux -L "$sock" set-option -g remain-on-exit on \; set-option -gw remain-on-exit on
  wait_for "Exit/save"
  keys S Up Enter E
  wait_for "Save changes to file?"
  kill -TERM "$(tmux -L "$sock" display-message -p -t t '#{pane_pid}')"
  wait_for "Pane is dead"
  # Only now: the server may read its configuration after new-session returns.
  rm -f "$work/../pinst-tmux-$$.conf"
  screen | grep -qF "KIVPINST 1.0" && fail "the installer's screen was left behind"
  tmux -L "$sock" display-message -p -t t '#{alternate_on}' | grep -qx 0 || fail "still on the alternate screen"
  cmp "$work/before" "$work/kivtop" || fail "the file changed"
  [ "$(ls -A "$work" | wc -l)" -eq 2 ] || fail "a temporary file was left: $(ls -A "$work")"
  ;;
hot-key)
  # A hot key typed in the terminal is captured and written; the resident
  # program loaded from the edited file then pops up on it and not on the
  # old one. The probe resident stands in for the help program.
  probe="$tests/session-bin/kivprobe"
  host="$tests/session-bin/kivpc_probe"
  [ -x "$probe" ] && [ -x "$host" ] || { echo "probe not built"; exit 77; }
  cp "$probe" "$work/kivtop"
  start "kivpinst"
  wait_for "Exit/save"
  keys H
  wait_for "Return to KIVPINST menu"
  keys M
  wait_for "Press main menu hotkey now"
  keys M-k
  wait_for "ALT K"
  keys Escape
  keys E
  wait_for "Save changes to file?"
  keys Y
  wait_for "EXIT=0"
  next_server
  start "$host sh"
  sleep 1
  keys "./kivtop" Enter
  wait_for "Probe installed."
  keys M-/
  sleep 0.5
  screen | grep -qF "Probe pop-up" && fail "the old hot key still pops up"
  keys M-k
  wait_for "Probe pop-up"
  keys Escape
  sleep 0.5
  screen | grep -qF "Probe pop-up" && fail "the pop-up did not close"
  # kivpinst typed in the session finds the program resident. (Alt+/ is no
  # hot key now: it reached the shell as in any terminal, and is cleared.)
  keys C-u "kivpinst" Enter
  wait_for "Please unload Kivtop before attempting installation"
  wait_for "(Activate Kivtop and press ALT-X)"
  keys "exit" Enter
  ;;
real-kivtop)
  # The same with the help program itself, once it is built.
  [ -x "$bin/kivtop" ] || { echo "kivtop not built"; exit 77; }
  cp "$bin/kivtop" "$work/kivtop"
  start "kivpinst"
  wait_for "Exit/save"
  keys H M
  wait_for "Press main menu hotkey now"
  keys M-k
  wait_for "ALT K"
  # Apart, or the terminal reads ESC E as Alt-E.
  keys Escape
  keys E
  wait_for "Save changes to file?"
  keys Y
  wait_for "EXIT=0"
  next_server
  start "./kivtop"
  sleep 1
  keys M-k
  wait_for "Kivtop 1.00"
  keys Escape
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
echo "ok: $case_name"
