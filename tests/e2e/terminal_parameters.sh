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
wait_cell 7 1 "Please enter maximum number of iterations:" || fail "no iteration prompt at its place"
wait_cursor "44,7" || fail "cursor not after the iteration prompt"
type_slowly "250"
wait_cursor "47,7" || fail "iteration answer not echoed"
tm send-keys -t e2e Enter
wait_cell 9 1 "Please enter maximum modulus:" || fail "no modulus prompt at its place"
wait_cell 7 44 "250" || fail "iteration answer not echoed after its prompt"
wait_cursor "31,9" || fail "cursor not after the modulus prompt"
type_slowly "2"
tm send-keys -t e2e Enter

# The labels are written one after another: each is waited for at its place.
row=5
for label in Pmax Pmin Qmax Qmin; do
  wait_cell $row 5 "$label =" || fail "$label label misplaced"
  row=$((row + 2))
done
row=5
for answer in 0.75 -2.25 1.5 -1.5; do
  wait_cursor "12,$row" || fail "cursor not after the label of row $row"
  type_slowly "$answer"
  wait_cursor "$((12 + ${#answer})),$row" || fail "answer $answer not echoed"
  wait_cell $row 12 "$answer" || fail "answer $answer not after its label"
  tm send-keys -t e2e Enter
  row=$((row + 2))
done

wait_cell 2 5 "Will you want to save this screen? (Y/N)" || fail "no save question at its place"
wait_cursor "46,2" || fail "cursor not after the save question"
tm send-keys -t e2e y
wait_cell 4 5 "Please enter file name -" || fail "no file name prompt at its place"
wait_cursor "30,4" || fail "cursor not after the file name prompt"
type_slowly "mandelbrot-overview.scr"
tm send-keys -t e2e Enter
wait_cell 5 5 'File name cut to 13 characters: "mandelbrot-ov"' || fail "the cut is not shown at its place"

wait_cell 12 7 "Press any shift key to quit drawing - then any key returns to menu" || fail "no drawing notice at its place"
wait_until 10 row_codes_match 12 $'\e\\[7m Press' || fail "notice not in reverse video"
echo "terminal parameters: ok"
