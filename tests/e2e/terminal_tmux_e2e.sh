#!/usr/bin/env bash
# VELDRIX in a 200 x 60 tmux pane, as a user runs it: type a key script at the menu, wait for the
# picture and compare the pane with what the cell picture of the emulated page must show; then leave
# and check that the terminal is as it was. Later runs are ended at the menu by signals whose default
# action ends the process (TERM, USR1, ALRM, PIPE) and must leave the terminal as it was too: the
# pane's shell is not interactive, so nothing but VELDRIX puts it back.
#
# usage: terminal_tmux_e2e.sh VELDRIX TERMINAL_PICTURE_CHECK KEYS   (in KEYS, \r is Enter)
set -euo pipefail
veldrix=$1 check=$2 keys=$3

command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8
dir=$(mktemp -d)
sock=$dir/tmux.sock
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- pane:"; tm capture-pane -p -t "e2e:$window" 2>/dev/null | sed 's/ *$//' | grep -v '^$' | head -40; exit 1; }

# Waits up to $2 seconds for the pane to show text $1.
wait_for_text() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    tm capture-pane -p -t "e2e:$window" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "no \"$1\" after $2 s"
}
wait_for_file() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 never written"
}
# Waits up to $2 seconds for the pane to show its cursor (tmux takes in what VELDRIX wrote last in
# its own time).
wait_for_cursor_shown() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [ "$(tm display -p -t "e2e:$window" '#{cursor_flag}')" = 1 ] && return 0
    sleep 0.1
  done
  return 1
}
# Types the keys one at a time, as fast as a quick typist: the BIOS buffer holds 15.
type_keys() {
  local k i
  k=$(printf '%b' "$1")
  for ((i = 0; i < ${#k}; i++)); do
    tm send-keys -t "e2e:$window" -l -- "${k:i:1}"
    sleep 0.05
  done
}

# The pane's shell notes the terminal settings before and after the program.
cat >"$dir/run.sh" <<EOF
stty -g >"$dir/before.\$1"
sh -c 'echo \$\$ >"\$1"; exec "\$0"' "$veldrix" "$dir/pid.\$1"
echo \$? >"$dir/status.\$1"
stty -g >"$dir/after.\$1"
exec sleep 600
EOF

# ---- A picture, then out through the menu ----
window=picture
tm new-session -d -s e2e -n picture -x 200 -y 60 "sh $dir/run.sh 1"
wait_for_text "Please enter your choice" 15
type_keys "$keys"
"$check" 200 60 blocks "$keys" | sed 's/ *$//' >"$dir/expected"
grep -q '[^ ]' "$dir/expected" || echo "note: the expected picture is empty"
shown=no
for ((i = 0; i < 600; i++)); do
  tm capture-pane -p -t e2e:picture | sed 's/ *$//' >"$dir/shown"
  if cmp -s "$dir/shown" "$dir/expected"; then shown=yes; break; fi
  sleep 0.1
done
if [ $shown != yes ]; then
  diff "$dir/expected" "$dir/shown" | head -20
  fail "the pane does not show the picture of the emulated page"
fi
echo "picture shown as the page has it ($(grep -c '[^ ]' "$dir/expected") rows with lit cells)"
type_keys x
wait_for_text "Please enter your choice" 10
type_keys q
wait_for_file "$dir/after.1" 10
[ "$(cat "$dir/status.1")" = 0 ] || fail "exit status $(cat "$dir/status.1")"
cmp -s "$dir/before.1" "$dir/after.1" || fail "terminal settings changed: $(cat "$dir/before.1") -> $(cat "$dir/after.1")"
wait_for_cursor_shown 5 || fail "the cursor is left hidden"
wait_for_text "bye ..." 2
if tm capture-pane -p -t e2e:picture | grep -qE '\[[0-9;?]*[cnu]'; then fail "a terminal answer was left on the screen"; fi
echo "left through the menu: status 0, terminal as before"

# ---- Ended by a signal at the menu ----
run=2
for sig in TERM USR1 ALRM PIPE; do
  window=signal-$sig
  tm new-window -d -t e2e: -n "$window" "sh $dir/run.sh $run"
  wait_for_text "Please enter your choice" 15
  kill -s "$sig" "$(cat "$dir/pid.$run")"
  wait_for_file "$dir/after.$run" 10
  [ "$(cat "$dir/status.$run")" = $((128 + $(kill -l "$sig"))) ] || fail "exit status $(cat "$dir/status.$run") after SIG$sig"
  cmp -s "$dir/before.$run" "$dir/after.$run" || fail "terminal settings changed by SIG$sig"
  wait_for_cursor_shown 5 || fail "the cursor is left hidden after SIG$sig"
  echo "ended by SIG$sig: terminal as before"
  run=$((run + 1))
done
