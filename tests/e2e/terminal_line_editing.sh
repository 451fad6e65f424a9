#!/usr/bin/env bash
# VELDRIX in a terminal, answering with DOS's line editing as a user would: Ins, "-" and F3 turn the
# template "1.25" into "-1.25"; at the next drawing Up recalls "100 2", and F2, F5, F4, F1 and Escape
# reach the typed lines; F6 at the start of a line ends the program. Both drawings are saved and
# must be the picture that the same answers give from redirected input.
set -u
veldrix=$(realpath "$1")
source "$(dirname "$0")/tmux_helpers.sh"
work=$(mktemp -d)
cleanup() {
  tmux_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

# One key (a tmux key name, or text with -l), then a pause, as a person types.
key() { tm send-keys -t e2e "$@"; sleep 0.25; }
# A saved picture appears whole: it is written under a temporary name and renamed.
wait_file() { wait_nonempty "$work/$1" 20; }

# The reference picture, from the same answers typed into redirected input.
(cd "$work" && printf 'M100\n2\n1\n-2\n1.25\n-1.25\nYref.scr\n Q' | VELDRIX_DISPLAY=none "$veldrix" >/dev/null 2>&1) &
reference=$!

tm new-session -d -s e2e -x 100 -y 30 \
  "cd $work; VELDRIX_DISPLAY=terminal VELDRIX_GRAPHICS=blocks $veldrix; echo \"status=\$?\" > result; sleep 60"
wait_for "Please enter your choice" 15 || fail "no menu"

# First drawing: both limits on one line, then Qmin made from the template of the Qmax answer.
key m
wait_cursor "44,7" || fail "no iteration prompt"
key -l -- "100 2"
key Enter
wait_for "Qmin =" 5 || fail "\"100 2\" did not answer both limits"
for answer in 1 -2 1.25; do
  key -l -- "$answer"
  key Enter
done
wait_cursor "12,11" || fail "cursor not after the Qmin label"
key IC
key -l -- "-"
key F3
wait_cursor "17,11" || fail "Ins, - and F3 did not echo five characters"
wait_cell 11 12 "-1.25" || fail "Ins, - and F3 show '$(cell_text 11 12 5)', not -1.25"
key Enter
wait_for "Will you want to save this screen? (Y/N)" 5 || fail "no save question"
key y
wait_for "Please enter file name -" 5 || fail "no file name prompt"
key -l -- "a.scr"
key Enter
wait_file a.scr || fail "a.scr was not written"
sleep 0.5
key Space
wait_for "Please enter your choice" 10 || fail "no menu after the first drawing"

# Second drawing: the limits recalled from the history, the window from the template keys.
key m
wait_cursor "44,7" || fail "no iteration prompt for the second drawing"
# Up stays at the oldest line, "100 2", once there: pressing it more often than needed does no harm.
for ((i = 0; i < 10; i++)); do
  cell_is 7 44 "100 2" && break
  key Up
done
wait_cell 7 44 "100 2" || fail "Up never recalled \"100 2\""
key Enter
wait_for "Qmin =" 5 || fail "the recalled \"100 2\" did not answer both limits"
key F2  # template "100 2": copies up to the first 0, "1"
key -l -- 0
wait_cursor "13,5" && wait_cell 5 12 "1" || fail "F2 0 shows '$(cell_text 5 12 2)', not 1"
key Enter
wait_cursor "12,7" || fail "cursor not after the Pmin label"
key -l -- 7
key F5  # "7" becomes the template; a fresh line below
wait_cursor "12,8" || fail "F5 did not start a new line at the answer's column"
wait_cell 7 12 "7@" || fail "F5 shows '$(cell_text 7 12 2)', not 7@"
key -l -- "-2"
key Enter
wait_cursor "12,9" || fail "cursor not after the Qmax label"
key -l -- "1.25"
key Enter
wait_cursor "12,11" || fail "cursor not after the Qmin label of the second drawing"
key F4  # template "1.25": skips up to the 5
key -l -- 5
key F1
wait_cursor "13,11" && wait_cell 11 12 "5" || fail "F4 5 F1 shows '$(cell_text 11 12 2)', not 5"
key Escape
wait_cursor "12,12" || fail "Escape did not start a new line at the answer's column"
key IC
key -l -- "-"
key F3
wait_cursor "17,12" && wait_cell 12 12 "-1.25" || fail "after Escape, Ins - F3 shows '$(cell_text 12 12 5)'"
key Enter
wait_for "Will you want to save this screen? (Y/N)" 5 || fail "no save question in the second drawing"
key y
wait_for "Please enter file name -" 5 || fail "no file name prompt in the second drawing"
key -l -- "b.scr"
key Enter
wait_file b.scr || fail "b.scr was not written"
sleep 0.5
key Space
wait_for "Please enter your choice" 10 || fail "no menu after the second drawing"

# F6 at the start of a line is the end of the input: the program ends as at the end of a file.
key m
wait_cursor "44,7" || fail "no iteration prompt for the third drawing"
key F6
wait_cursor "46,7" && wait_cell 7 44 "^Z" || fail "F6 shows '$(cell_text 7 44 2)', not ^Z"
key Enter
wait_nonempty "$work/result" 10
[ "$(cat "$work/result" 2>/dev/null)" = "status=0" ] || fail "F6 and Enter did not end the program with status 0"

wait $reference
[ -s "$work/ref.scr" ] || fail "the reference picture was not written"
cmp -s "$work/a.scr" "$work/ref.scr" || fail "the first drawing is not the picture of Qmin -1.25"
cmp -s "$work/b.scr" "$work/ref.scr" || fail "the second drawing is not the same picture"
echo "terminal line editing: ok"
