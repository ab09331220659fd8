#!/bin/sh
# Names as a user in a shell meets them, through kivtop in a session in
# tmux: a help file chosen with kivuse or kivcall 2 stays the same after cd
# (case cd); a name that no longer fits with its directory is refused
# (case too-long); Change file joins a Unix directory with '/' (case
# separator); the temporary video file goes into the session's private
# directory, never the user's (case video-file).
# Usage: names_tmux_test.sh CASE BIN_DIR
# Exit 77 (skipped) when tmux is missing.
set -u
case_name=$1
bin=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux missing"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kiv-names-XXXXXX")
sock="kiv-names-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/tmux_steps.sh"
type_line() { tmux -L "$sock" send-keys -t t -l "$1"; tmux -L "$sock" send-keys -t t Enter; }

cd "$work" || exit 1
mkdir sub
printf '*alpha\nthe alpha entry of pics\n*beta\nbeta text\n' >pics.src
printf '*other\nthe entry of other\n' >sub/other.src
printf '&picture\n?13 P.PCX "a picture"\n' >>pics.src
printf 'P6\n16 8\n255\n' >p.ppm
head -c 384 /dev/zero | tr '\0' '\200' >>p.ppm
"$bin/kivpic" p.ppm 13 -o P.PCX >/dev/null || fail "kivpic"
KIV_CONSOLE=/dev/null "$bin/kivcomp" pics >/dev/null || fail "kivcomp pics"
(cd sub && KIV_CONSOLE=/dev/null "$bin/kivcomp" other >/dev/null) || fail "kivcomp other"

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s t -c "$work" \
  "env -u KIV_SESSION TERM=xterm-256color PATH=$bin:/usr/bin:/bin sh"
type_line "kivtop"
wait_for "pops up help"
type_line 'echo "session=$KIV_SESSION="'
wait_for "session=/"
session_dir=$(screen | sed -n 's|^session=\(.*\)/socket=$|\1|p' | tail -n 1)
[ -d "$session_dir" ] || fail "no session directory in '$session_dir'"

case "$case_name" in
cd)
  type_line "clear; kivuse pics; echo use=\$?; cd /"
  wait_for "use=0"
  keys M-/
  wait_for "hange file"
  keys M
  wait_for "alpha"
  screen | grep -qF "$work/pics.KIV" || screen | grep -qF "pics.KIV" || fail "no name in the title"
  screen | grep -qF "Cannot open" && fail "the name was read against the new directory"
  keys Escape
  wait_closed
  type_line "clear; cd $work/sub; kivcall 2 other.KIV; cd /tmp; kivcall 1 other; echo call=\$?"
  wait_for "the entry of other"
  keys Escape
  wait_for "call=0"
  ;;
too-long)
  type_line "clear; kivuse pics; echo use=\$?"
  wait_for "use=0"
  deep="$work/a-directory-whose-name-is-long/and-another-one-below-it"
  mkdir -p "$deep"
  type_line "clear; cd $deep; kivuse pics; echo long=\$?"
  wait_for "long=1"
  wait_for "Name too long"
  # The file chosen before stays.
  type_line "clear; kivcall 1 alpha; echo call=\$?"
  wait_for "the alpha entry of pics"
  keys Escape
  wait_for "call=0"
  ;;
separator)
  keys M-/
  wait_for "hange file"
  keys C
  wait_for "Current File:"
  keys F1
  wait_for "Enter new directory"
  type_line "$work/sub"
  wait_for "Directory: $work/sub/*.KIV"
  wait_for "other.KIV"
  keys Enter
  # The Keyword Menu of the file chosen, titled with the name joined by "/".
  wait_for "$work/sub/other.KIV"
  keys Escape
  wait_closed
  type_line "clear; kivcall 1 other; echo call=\$?"
  wait_for "the entry of other"
  keys Escape
  wait_for "call=0"
  ;;
video-file)
  type_line "clear; kivuse pics; (kivcall 1 picture; echo pic=\$? >$work/status) &"
  # While the picture shows, the text screen is saved in the private directory.
  wait_until "[ -f '$session_dir/KIVKIVKI.VID' ]"
  [ -e "$work/KIVKIVKI.VID" ] && fail "the video file is in the user's directory"
  keys Escape
  wait_until "[ -f '$work/status' ]"
  grep -q "pic=0" "$work/status" || fail "kivcall 1 picture: $(cat "$work/status")"
  wait_until "[ ! -e '$session_dir/KIVKIVKI.VID' ]"
  screen | grep -qF "Can't open save file" && fail "the save file could not be made"
  # In a directory nobody can write, the picture shows as well.
  rm -f "$work/status"
  type_line "clear; cd /proc; (kivcall 1 picture; echo pic=\$? >$work/status) &"
  wait_until "[ -f '$session_dir/KIVKIVKI.VID' ]"
  keys Escape
  wait_until "[ -f '$work/status' ]"
  screen | grep -qF "Can't open save file" && fail "the save file could not be made in /proc"
  ls "$work" | grep -qi "\.VID" && fail "a video file was left in $work"
  ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
echo "PASS $case_name"
