#!/usr/bin/env bash
# VELDRIX in a 200 x 60 tmux pane, as a user runs it: type a key script at the menu, wait for the
# picture and compare the pane with what the cell picture of the emulated page must show; then leave
# and check that the terminal is as it was. Later runs are ended at the menu by signals whose default
# action ends the process (TERM, USR1, ALRM, PIPE) and must leave the terminal as it was too: the
# pane's shell is not interactive, so nothing but VELDRIX puts it back.
#
# Then, with tmux passing the mouse (a client of its own on a pseudo-terminal, whose terminal sends
# the mouse's reports), a box dragged over the picture zooms into it, and the mouse reports asked for
# while a picture is shown are switched off again at the menu and when a signal ends VELDRIX.
#
# usage: terminal_tmux_e2e.sh VELDRIX TERMINAL_PICTURE_CHECK KEYS   (in KEYS, \r is Enter)
set -euo pipefail
veldrix=$1 check=$2 keys=$3
here=$(dirname "$(realpath "$0")")

command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8
dir=$(mktemp -d)
sock=$dir/tmux.sock
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
client_pid=""
cleanup() {
  tm kill-server 2>/dev/null || true
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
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
# Waits up to $2 seconds for the pane to show the lines of file $1 (trailing blanks aside); fails
# with $3 and the difference otherwise.
wait_for_picture() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    tm capture-pane -p -t "e2e:$window" | sed 's/ *$//' >"$dir/shown"
    cmp -s "$dir/shown" "$1" && return 0
    sleep 0.1
  done
  diff "$1" "$dir/shown" | head -20
  fail "$3"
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
wait_for_picture "$dir/expected" 60 "the pane does not show the picture of the emulated page"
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

# ---- The mouse zooms into the picture ----
window=zoom
tm set -g mouse on
tm set -g status off
tm new-window -t e2e: -n zoom "sh $dir/run.sh $run"
mkfifo "$dir/mouse"
python3 "$here/tmux_mouse_client.py" "$sock" e2e "$dir/mouse" 200 60 &
client_pid=$!
# Sends mouse reports (SGR, 1-based cells) as the client's terminal.
mouse() { timeout 5 sh -c 'printf "$1" >"$2"' sh "$1" "$dir/mouse" || fail "the client takes no mouse reports"; }
pane() { tm display -p -t e2e:zoom "$1"; }
# Waits up to $2 seconds for the pane's title to match the extended regular expression $1.
wait_for_title() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    pane '#{pane_title}' | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  fail "the title \"$(pane '#{pane_title}')\" never matched /$1/"
}
wait_for_text "Please enter your choice" 15
[ "$(pane '#{mouse_sgr_flag}')" = 0 ] || fail "the menu asks for mouse reports"
type_keys "$keys"
wait_for_title '^VELDRIX - drawn in' 20
[ "$(pane '#{mouse_sgr_flag}')" = 1 ] || fail "no mouse reports asked for while the picture is shown"
mouse '\033[<0;61;21M'
mouse '\033[<32;80;28M\033[<32;101;36M'
mouse '\033[<0;101;36m'
wait_for_title '^VELDRIX - zoom: 21 4 [^ ]+ [^ ]+ [^ ]+ [^ ]+ - drawn in' 30
read -r _ _ _ _ _ pmax pmin qmax qmin _ <<<"$(pane '#{pane_title}')"
zoomed="m21\r4\r$pmax\r$pmin\r$qmax\r$qmin\rn"
"$check" 200 60 blocks "$zoomed" >"$dir/expected-zoom.raw" || fail "the typed window $pmax $pmin $qmax $qmin draws no picture"
sed 's/ *$//' "$dir/expected-zoom.raw" >"$dir/expected-zoom"
wait_for_picture "$dir/expected-zoom" 10 "the zoomed picture is not the page of the window typed"
echo "zoomed to $pmax $pmin $qmax $qmin: the pane shows its page"
type_keys x
wait_for_text "Please enter your choice" 10
[ "$(pane '#{mouse_sgr_flag}')" = 0 ] || fail "mouse reports still asked for at the menu"
pane '#{pane_title}' | grep -q zoom && fail "the title still tells the zoom at the menu"
# A signal while the picture is shown: the mouse is given back with the rest.
type_keys "$keys"
wait_for_title '^VELDRIX - drawn in' 20
kill -s TERM "$(cat "$dir/pid.$run")"
wait_for_file "$dir/after.$run" 10
[ "$(pane '#{mouse_sgr_flag}'),$(pane '#{mouse_button_flag}'),$(pane '#{mouse_standard_flag}')" = 0,0,0 ] ||
  fail "mouse reports still asked for after SIGTERM"
cmp -s "$dir/before.$run" "$dir/after.$run" || fail "terminal settings changed by SIGTERM"
echo "mouse reports given back at the menu and on SIGTERM"
