# Steps of the shell tests that drive a program in tmux, sourced after the
# script has set $sock (its tmux server) and made window t: read the
# screen, type, and poll (up to 20 s) for what should show. `fail` may be
# redefined by the script to print more.
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
keys() { tmux -L "$sock" send-keys -t t "$@"; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
# Until the shell test $1 (evaluated each time) succeeds, else fails with $2.
poll() {
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "$2"
    sleep 0.1
  done
}
wait_for() { wanted=$1; poll 'screen | grep -qF -- "$wanted"' "no '$1' on the screen"; }
wait_gone() { unwanted=$1; poll '! screen | grep -qF -- "$unwanted"' "'$1' stays on the screen"; }
# Until the shell command $1 succeeds.
wait_until() { command_=$1; poll 'sh -c "$command_"' "never: $1"; }
# Until no window frame is left: the pop-up has closed, and keys typed now
# reach the shell.
wait_closed() { poll '! screen | grep -qF "▒"' "the pop-up stays open"; }
