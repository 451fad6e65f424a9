#!/usr/bin/env bash
# VELDRIX in a terminal: "M" asks for the limits and the window one prompt after another, echoing
# each answer where it was typed, then the save question, a file name cut to 13 characters with the
# cut shown, and the drawing notice in reverse video.
set -u
veldrix=$(realpath "$1")
source "$(dirname "$0")/tmux_helpers.sh"
trap tmux_cleanup EXIT

# Types text a few keys at a time, as a person would.
type_slowly() {
  local s=$1
  while [ -n "$s" ]; do
    tm send-keys -t e2e -l -- "${s:0:5}"
    s=${s:5}
    sleep 0.2
  done
}

tm new-session -d -s e2e -x 100 -y 30 "VELDRIX_DISPLAY=terminal $veldrix; sleep 60"
wait_for "Please enter your choice" 15 || fail "no menu"
tm send-keys -t e2e m
wait_for "Please enter maximum number of iterations:" 5 || fail "no iteration prompt"
[ "$(cell_text 7 1 42)" = "Please enter maximum number of iterations:" ] || fail "iteration prompt misplaced"
wait_cursor "44,7" || fail "cursor not after the iteration prompt"
type_slowly "250"
wait_cursor "47,7" || fail "iteration answer not echoed"
tm send-keys -t e2e Enter
wait_for "Please enter maximum modulus:" 5 || fail "no modulus prompt"
[ "$(cell_text 7 44 3)" = "250" ] || fail "iteration answer not echoed after its prompt"
wait_cursor "31,9" || fail "cursor not after the modulus prompt"
type_slowly "2"
tm send-keys -t e2e Enter

wait_for "Qmin =" 5 || fail "no window screen"
row=5
for label in Pmax Pmin Qmax Qmin; do
  [ "$(cell_text $row 5 6)" = "$label =" ] || fail "$label label misplaced"
  row=$((row + 2))
done
row=5
for answer in 0.75 -2.25 1.5 -1.5; do
  wait_cursor "12,$row" || fail "cursor not after the label of row $row"
  type_slowly "$answer"
  wait_cursor "$((12 + ${#answer})),$row" || fail "answer $answer not echoed"
  [ "$(cell_text $row 12 ${#answer})" = "$answer" ] || fail "answer $answer not after its label"
  tm send-keys -t e2e Enter
  row=$((row + 2))
done

wait_for "Will you want to save this screen? (Y/N)" 5 || fail "no save question"
[ "$(cell_text 2 5 40)" = "Will you want to save this screen? (Y/N)" ] || fail "save question misplaced"
wait_cursor "46,2" || fail "cursor not after the save question"
tm send-keys -t e2e y
wait_for "Please enter file name -" 5 || fail "no file name prompt"
wait_cursor "30,4" || fail "cursor not after the file name prompt"
type_slowly "mandelbrot-overview.scr"
tm send-keys -t e2e Enter
wait_for "File name cut to 13 characters: mandelbrot-ov" 5 || fail "the cut is not shown"
[ "$(cell_text 5 5 45)" = "File name cut to 13 characters: mandelbrot-ov" ] || fail "cut line misplaced"

wait_for "Press any shift key to quit drawing - then any key returns to menu" 10 || fail "no drawing notice"
[ "$(cell_text 12 7 66)" = "Press any shift key to quit drawing - then any key returns to menu" ] ||
  fail "notice misplaced"
tm capture-pane -p -e -t e2e | sed -n 13p | grep -q $'\e\\[7m Press' || fail "notice not in reverse video"
echo "terminal parameters: ok"
