# Steps of the shell tests that drive a program in tmux, sourced after the
# script has set $sock (its tmux server) and made window t: read the
# screen, type, and poll (up to 20 s) for what should show. `fail` may be
# redefined by the script to print more.
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
keys() { tmux -L "$sock" send-keys -t t "$@"; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
wait_for() {
  i=0
  while ! screen | grep -qF -- "$1"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "no '$1' on the screen"
    sleep 0.1
  done
}
wait_gone() {
  i=0
  while screen | grep -qF -- "$1"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "'$1' stays on the screen"
    sleep 0.1
  done
}
# Until the shell command $1 succeeds.
wait_until() {
  i=0
  while ! sh -c "$1"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "never: $1"
    sleep 0.1
  done
}
# Until no window frame is left: the pop-up has closed, and keys typed now
# reach the shell.
wait_closed() {
  i=0
  while screen | grep -qF "▒"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "the pop-up stays open"
    sleep 0.1
  done
}
