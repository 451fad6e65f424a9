#!/usr/bin/env bash
# VELDRIX in its window under Xvfb: typed at with xdotool, its screenshots (its own Print Screen
# PNGs and ImageMagick captures of the window) compared dot for dot with what the emulated card
# shows for the same keys. Screenshots are kept in $VELDRIX_E2E_OUT when it is set.
#   window_e2e.sh VELDRIX WINDOW_CHECK
set -euo pipefail
veldrix=$(realpath "$1")
check=$(realpath "$2")
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
out=${VELDRIX_E2E_OUT:-$work}
mkdir -p "$out"
xvfb_pid="" veldrix_pid=""
. "$(dirname "$(realpath "$0")")/process_guard.sh"
cleanup() {
  [ -n "$veldrix_pid" ] && stop_pid "$veldrix_pid"
  [ -n "$xvfb_pid" ] && stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/stderr" ] && sed 's/^/  veldrix: /' "$work/stderr"; exit 1; }

. "$(dirname "$(realpath "$0")")/window_helpers.sh"
start_xvfb

# Presses Print Screen until the window's screenshot shows what SCRIPT leaves on the emulated
# monitor, within SECONDS; keeps it as NAME. Each screenshot is moved away, so the next one takes
# the first number again.
shoot_until() {
  local script=$1 name=$2 seconds=$3 deadline file=$work/veldrix-001.png
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  while :; do
    xdotool key Print
    for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.05; done
    [ -s "$file" ] || fail "Print Screen saved no $file"
    if "$check" match "$script" "$file" >"$work/match.log" 2>&1; then
      mv "$file" "$out/$name"
      return 0
    fi
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "$name: $(cat "$work/match.log")"
    rm -f "$file"
    sleep 0.2
  done
}

# Presses Print Screen until the screenshot shows the graphics page (348 lines), within SECONDS;
# keeps it as FILE.
graphics_shot() {
  local seconds=$1 keep=$2 deadline file=$work/veldrix-001.png
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  while :; do
    xdotool key Print
    for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.05; done
    [ -s "$file" ] || fail "Print Screen saved no $file"
    if [ "$(identify -format %h "$file")" = 348 ]; then
      mv "$file" "$keep"
      return 0
    fi
    rm -f "$file"
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "no graphics page within $seconds seconds"
    sleep 0.2
  done
}

# The whole window, as the display shows it, against the same picture, within 10 seconds: the
# screenshot is made from the card, the window painted from it in its own time.
capture_matches() {
  local deadline=$(($(date +%s) + 10))
  until import -window "$wid" "$out/$2" 2>/dev/null && "$check" match-window "$1" "$out/$2" >"$work/match.log" 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "the window does not show $1: $(cat "$work/match.log")"
    sleep 0.2
  done
}

wait_exit() {
  local status=0
  for _ in $(seq 50); do kill -0 "$veldrix_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$veldrix_pid" 2>/dev/null && fail "VELDRIX still runs after $1"
  wait "$veldrix_pid" || status=$?
  veldrix_pid=""
  [ "$status" -eq 0 ] || fail "VELDRIX ended with status $status after $1"
}

# Types each argument as a line, ended by Enter.
type_lines() { for line in "$@"; do xdotool type --delay 20 -- "$line"; xdotool key Return; done; }

# Title, menu, a Mandelbrot window half typed, its picture, back to the menu on a key, "Q" to quit.
# One pixel at a time on the program's thread: on many cores the long drawing below would be over
# before Shift is held, and the check replays the stopped drawing on one thread.
start_veldrix VELDRIX_THREADS=0
shoot_until title title.png 3
shoot_until keys: menu.png 10
capture_matches keys: menu-window.png
xdotool type m
type_lines 21 4 1 -2
shoot_until $'keys:m21\n4\n1\n-2\n' parameters.png 5
type_lines 1.25 -1.25
xdotool type n
# After the four-second drawing notice.
drawing=$'keys:m21\n4\n1\n-2\n1.25\n-1.25\nn'
shoot_until "$drawing" drawing.png 12
capture_matches "$drawing" drawing-window.png
xdotool key space
shoot_until "$drawing " menu-again.png 5

# A long drawing, stopped by holding Shift: the picture stops part way and stays so, exactly as the
# emulated drawing stopped at the same pixel; a key then returns to the menu.
if "$check" lit "$drawing"; then
  xdotool type m
  type_lines 32767 4 1 -2 1.25 -1.25
  xdotool type n
  graphics_shot 12 "$work/started.png"
  sleep 1
  xdotool keydown shift
  # The drawing stops once the program has seen Shift: screenshots half a second apart are then the
  # same (a drawing still under way adds columns much faster than that), and stay so.
  graphics_shot 5 "$out/stopped.png"
  stopped=""
  for _ in $(seq 40); do
    sleep 0.5
    graphics_shot 5 "$work/still.png"
    if cmp -s "$out/stopped.png" "$work/still.png"; then stopped=yes; break; fi
    mv "$work/still.png" "$out/stopped.png"
  done
  [ -n "$stopped" ] || fail "the drawing went on while Shift was held"
  sleep 0.5
  graphics_shot 5 "$work/still.png"
  xdotool keyup shift
  cmp -s "$out/stopped.png" "$work/still.png" || fail "the drawing went on while Shift was held"
  "$check" match-stopped $'keys:m32767\n4\n1\n-2\n1.25\n-1.25\nn' "$out/stopped.png" ||
    fail "the stopped drawing is not the emulated one"
  xdotool key space
  shoot_until keys: menu-after-stop.png 5
else
  echo "skipped the stopped drawing: this build draws no picture yet"
fi
xdotool type q
wait_exit '"q" at the menu'

# The amber phosphor, and closing the window during the title ends the program at once.
start_veldrix VELDRIX_PHOSPHOR=amber
VELDRIX_PHOSPHOR=amber shoot_until title title-amber.png 3
"$check" close "$wid"
wait_exit "closing the window"
echo "window end-to-end: all screenshots match"
