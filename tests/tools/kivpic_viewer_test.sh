#!/bin/sh
# Pictures through the real viewer: kivpic's picture of each mode (case
# modes), and the two-colour files of other programs whose header gives
# colour 0 (case corpus), shown by kivtop in a session in tmux; the colours
# the session paints are read back with capture-pane and pane_colours.py.
# Case capture: kivcapt loaded before kivtop takes Ctrl+Tab over the picture
# that kivtop's viewer shows.
# Usage: kivpic_viewer_test.sh modes|corpus|capture BIN_DIR SOURCE_DIR CORPUS_DIR
# Exit 77 (skipped) when tmux, Pillow or the corpus is missing.
set -u
case_name=$1
bin=$2
source=$3
corpus=$4
python=/usr/bin/python3
command -v tmux >/dev/null 2>&1 || { echo "tmux missing"; exit 77; }
$python -c 'import PIL' 2>/dev/null || { echo "Pillow missing"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kivpic-view-XXXXXX")
sock="kivpic-view-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$source/tests/support/tmux_steps.sh"
colours() { tmux -L "$sock" capture-pane -e -p -t t 2>/dev/null | $python "$source/tests/tools/pane_colours.py"; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; echo "--- colours: $(colours)"; exit 1; }
value() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
# Shows entry $1 with kivcall; polls until the painted colours pass the awk
# test $2 (on the fields of pane_colours.py), then leaves with ESC.
show() {
  tmux -L "$sock" send-keys -t t "clear; kivcall 1 $1; echo done-$1" Enter
  i=0
  while :; do
    c=$(colours)
    if echo "$c" | awk -v FS='[ =]' "{ for (k = 1; k < NF; k += 2) v[\$k] = \$(k + 1) } END { exit !($2) }"; then break; fi
    i=$((i + 1))
    [ $i -gt 200 ] && fail "entry $1: the picture's colours fail: $2"
    sleep 0.1
  done
  echo "$1: $c"
  tmux -L "$sock" send-keys -t t Escape
  wait_for "done-$1"
}

cd "$work" || exit 1
case "$case_name" in
modes)
  # A colour field: red grows to the right, green downwards, blue in squares.
  $python -c "
from PIL import Image
im = Image.new('RGB', (320, 200))
px = im.load()
for y in range(200):
    for x in range(320):
        px[x, y] = (x * 255 // 319, y * 255 // 199, 255 if (x // 40 + y // 40) % 2 else 0)
im.save('field.png')" || exit 1
  : >pics.src
  for m in 4 5 6 13 14 16 18 19; do
    ext=PCX; [ $m = 19 ] && ext=PIC
    line=$("$bin/kivpic" field.png $m -s -o P$m.$ext | tail -n 1) || fail "kivpic field.png $m"
    printf '&m%s\n%s\n' $m "$line" >>pics.src
  done
  ;;
corpus)
  for f in MOUNT12A.PCX DARKSTAR.PCX; do
    [ -f "$corpus/pcx/$f" ] || { echo "corpus missing"; exit 77; }
    cp "$corpus/pcx/$f" .
  done
  printf '&mount\n?6 MOUNT12A.PCX\n&darkstar\n?6 DARKSTAR.PCX\n' >pics.src
  ;;
capture)
  $python -c "
from PIL import Image
im = Image.new('RGB', (640, 350))
px = im.load()
for y in range(350):
    for x in range(640):
        px[x, y] = (x * 255 // 639, 255 if (x // 80) % 2 else 0, y * 255 // 349)
im.save('stripes.png')" || exit 1
  line=$("$bin/kivpic" stripes.png 16 -o SHOW.PCX | tail -n 1) || fail "kivpic stripes.png 16"
  printf '&picture\n%s\n' "$line" >pics.src
  ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
KIV_CONSOLE=/dev/null "$bin/kivcomp" pics >/dev/null || fail "kivcomp"
"$bin/kivpic" --check pics || fail "kivpic --check"

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s t -c "$work" \
  "env -u KIV_SESSION TERM=xterm-256color COLORTERM=truecolor PATH=$bin:/usr/bin:/bin sh"
if [ "$case_name" = capture ]; then
  # kivcapt first (typed outside a session it starts one), then kivtop: its
  # pop-up then passes the keys on to kivcapt's keyboard hook.
  tmux -L "$sock" send-keys -t t "kivcapt" Enter
  wait_for "Activate with Ctl-TAB"
  # Its last text ends its line: the prompt starts a line of its own.
  wait_for "Loading"
  screen | grep -q "^Loading$" || fail "kivcapt's 'Loading' does not end its line"
fi
tmux -L "$sock" send-keys -t t "kivtop" Enter
wait_for "pops up help"
tmux -L "$sock" send-keys -t t "kivuse pics; echo used-\$?" Enter
wait_for "used-0"

case "$case_name" in
modes)
  # Full-screen modes keep the gradient left to right; the 640-pixel modes
  # show the 320-pixel picture in their left half. Each shows red, green
  # and blue of its own palette.
  show m4 'v["colours"] >= 4 && v["right_red"] > v["left_red"] + 60'
  show m5 'v["colours"] >= 4 && v["right_red"] > v["left_red"] + 60'
  show m6 'v["colours"] >= 2 && v["brightest"] > 120'
  for m in 13 19; do
    show m$m 'v["colours"] >= 12 && v["red"] > 150 && v["green"] > 150 && v["blue"] > 150 && v["right_red"] > v["left_red"] + 100'
  done
  for m in 14 16 18; do
    show m$m 'v["colours"] >= 12 && v["red"] > 150 && v["green"] > 150 && v["blue"] > 150'
  done
  ;;
capture)
  tmux -L "$sock" send-keys -t t "clear; kivcall 1 picture; echo done-picture" Enter
  # The whole picture is up once the last row shows pixels.
  i=0
  until screen | sed -n 25p | grep -q "▀"; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no picture"; sleep 0.1
  done
  top=$(tmux -L "$sock" capture-pane -e -p -t t | head -n 1)
  # Ctrl+Tab as a terminal with CSI u key reports sends it.
  tmux -L "$sock" send-keys -t t -l "$(printf '\033[9;5u')"
  # The dialogue blanks the picture's top rows for its prompt.
  i=0
  while [ "$(tmux -L "$sock" capture-pane -e -p -t t | head -n 1)" = "$top" ]; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no capture dialogue over kivtop's picture"; sleep 0.1
  done
  tmux -L "$sock" send-keys -t t -l "SHOT.PCX"
  tmux -L "$sock" send-keys -t t Enter
  i=0
  until [ -s SHOT.PCX ]; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no SHOT.PCX"; sleep 0.1
  done
  tmux -L "$sock" send-keys -t t Escape
  wait_for "done-picture"
  "$bin/kivmode" SHOT.PCX | grep -q "Best bet mode: 16" || fail "SHOT.PCX: $("$bin/kivmode" SHOT.PCX)"
  ;;
corpus)
  # Colour byte 0 in the header: the mode's white foreground, not black.
  show mount 'v["colours"] >= 2 && v["brightest"] > 120'
  show darkstar 'v["colours"] >= 2 && v["brightest"] > 120'
  ;;
esac
echo "PASS $case_name"
