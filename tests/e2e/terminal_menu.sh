#!/usr/bin/env bash
# VELDRIX in a terminal, as a user runs it: the title, the menu at its cells, "Q" leaving the
# farewell with the shell prompt below it (the last screen kept, VELDRIX_ALTSCREEN=0), and the
# terminal's settings as they were.
set -u
veldrix=$(realpath "$1")
work=$(mktemp -d)
source "$(dirname "$0")/tmux_helpers.sh"
cleanup() { tmux_cleanup; rm -rf "$work"; }
trap cleanup EXIT

tm new-session -d -s e2e -x 90 -y 30 "cd $work; stty -g > before; VELDRIX_DISPLAY=terminal VELDRIX_ALTSCREEN=0 $veldrix; echo \"status=\$?\" > result; stty -g > after; echo PROMPT; sleep 60"
wait_cell 4 34 "VELDRIX" || fail "title line 1 not at column 34 of row 4"
wait_cell 5 22 "Mandelbrot And Julia Set Generator" || fail "title line 2 misplaced"
wait_cell 24 11 "Brought to you by Tembrook and Quellary Magazine" || fail "credit line misplaced"
# The band is reverse video: the escape-coded capture has SGR 7 on row 4.
wait_until 10 row_codes_match 4 $'\e\\[7m' || fail "title band not in reverse video"
wait_until 10 row_codes_match 24 $'\e\\[4m' || fail "credit line not underlined"

# A key typed during the title is the first menu choice: "x" redraws the menu.
tm send-keys -t e2e x
wait_cell 24 20 "Please enter your choice (M, J, V, or Q):" || fail "no menu prompt at its place"
wait_cell 6 35 "Mandelbrot" || fail "Mandelbrot item misplaced"
wait_cell 8 35 "Julia" || fail "Julia item misplaced"
wait_cell 10 35 "View a screen" || fail "View item misplaced"
wait_cell 12 35 "Quit" || fail "Quit item misplaced"
wait_cursor "62,24" || fail "cursor not after the prompt"

# Page Down sends 0 then scan code 51h, "Q": the 0 redraws the menu and the scan code quits.
tm send-keys -t e2e NPage
wait_cell 23 0 "PROMPT" || fail "the shell does not continue at row 23"
wait_cell 12 36 "bye ..." || fail "farewell misplaced"
grep -q "status=0" "$work/result" || fail "exit status $(cat "$work/result")"
cmp -s "$work/before" "$work/after" || fail "terminal settings changed"

# A termination signal restores the terminal too.
tm new-window -t e2e: "cd $work; stty -g > before2; VELDRIX_DISPLAY=terminal $veldrix; stty -g > after2; echo PROMPT; sleep 60"
wait_for "VELDRIX" 10 || fail "no title the second time"
shell_pid=$(tm display -p -t e2e '#{pane_pid}')
pkill -TERM -P "$shell_pid" -x veldrix || fail "could not signal veldrix"
wait_for "PROMPT" 10 || fail "did not end on SIGTERM"
cmp -s "$work/before2" "$work/after2" || fail "terminal settings changed after SIGTERM"
echo "terminal menu: ok"
