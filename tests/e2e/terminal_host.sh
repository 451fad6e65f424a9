#!/usr/bin/env bash
# What the terminal front-end adds around the emulated screen, through the real binary in tmux:
#   idle          the cost of waiting at the menu (printed), and that every thread sleeps there
#   small         a terminal smaller than 80 x 25 is told so; the screen comes back when it grows
#   file-error    a failed view told at once, in the title and on the row below the screen
#   progress      a drawing's progress and its time in the title
#   job-control   Ctrl-Z and SIGTSTP give the terminal back to the shell; fg takes it again; a
#                 drawing's time leaves out a stop in its middle
#   ways-out      after each way out (Ctrl-] at the menu, Q, Ctrl-C at a prompt, Ctrl-Z, an
#                 arithmetic error) the shell's screen is as it was, the farewell and the error
#                 below the command, the prompt on a line of its own, the title the shell's
#   last-screen   VELDRIX_ALTSCREEN=0 leaves the last screen in the terminal
# usage: terminal_host.sh VELDRIX CASE
set -u
veldrix=$(realpath "$1")
source "$(dirname "$0")/tmux_helpers.sh"
work=$(mktemp -d)
cleanup() { tmux_cleanup; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# Starts VELDRIX in a pane of $1 x $2 cells, with the settings $3 (NAME=VALUE ...) if given; its
# process id goes to $work/pid.
start_veldrix() {
  tm new-session -d -s e2e -x "$1" -y "$2" \
    "cd $work; sh -c 'echo \$\$ > pid; exec env VELDRIX_DISPLAY=terminal ${3:-} \"\$0\"' $veldrix; echo \$? > status; sleep 60"
  local i
  for ((i = 0; i < 50; i++)); do [ -s pid ] && break; sleep 0.1; done
}
title() { tm display -p -t e2e '#{pane_title}'; }
wait_title() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    title | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
type_keys() {
  local k i
  k=$(printf '%b' "$1")
  for ((i = 0; i < ${#k}; i++)); do
    tm send-keys -t e2e -l -- "${k:i:1}"
    sleep 0.05
  done
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# "tid switches" for every thread of process $1.
thread_switches() {
  local t
  for t in /proc/"$1"/task/*; do echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"; done
}

# A shell in a pane of 80 x 25 with the prompt "PROMPT$ ", in $work, VELDRIX as ./veldrix, and a
# title and a line of its own on the screen before VELDRIX starts.
start_shell() {
  ln -sf "$veldrix" veldrix
  tm new-session -d -s e2e -x 80 -y 25 "env PS1='PROMPT\$ ' bash --norc --noprofile -i"
  wait_for 'PROMPT$' 10 || fail "no shell"
  tm send-keys -t e2e "cd $work; clear; printf '\\033]2;the shell\\033\\\\'; echo a line of the shell" Enter
  wait_title "the shell" 10 || fail "the shell's title was not set: $(title)"
  wait_for 'a line of the shell' 10 || fail "no line of the shell"
}
# The pane without its trailing blank lines and blanks.
pane() { tm capture-pane -p -t e2e | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# Waits until the shell's prompt is the last line again, for at most $1 seconds.
wait_prompt() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(pane | tail -n 1)" = 'PROMPT$' ] && return 0
    sleep 0.1
  done
  return 1
}
# Runs VELDRIX from the shell with the settings $1 until its menu shows.
run_from_shell() {
  tm send-keys -t e2e "${1:-}VELDRIX_DISPLAY=terminal ./veldrix" Enter
  wait_for "Please enter your choice" 15 || fail "no menu"
}
# The shell's screen after VELDRIX: its lines, the command, then the lines $1 (if any), the prompt.
expect_shell_screen() {
  local want
  want=$(printf '%s\n' 'a line of the shell' "PROMPT\$ ${2:-}VELDRIX_DISPLAY=terminal ./veldrix")
  [ -n "$1" ] && want+=$'\n'"$1"
  want+=$'\nPROMPT$'
  [ "$(pane)" = "$want" ] || fail "the shell's screen after $3 is not as it was: want
$want"
  [ "$(title)" = "the shell" ] || fail "the title after $3 is '$(title)'"
}

case "$2" in
  ways-out)
    start_shell
    run_from_shell
    tm send-keys -t e2e C-]
    wait_prompt 10 || fail "Ctrl-] did not leave"
    expect_shell_screen "" "" "Ctrl-] at the menu"
    for way in quit ctrl-c overflow; do
      tm send-keys -t e2e "clear; printf '\\033]2;the shell\\033\\\\'; echo a line of the shell" Enter
      wait_for 'a line of the shell' 10 || fail "no line of the shell"
      run_from_shell
      case $way in
        quit) type_keys q; farewell="bye ..." ;;
        ctrl-c)
          type_keys m
          wait_for "Please enter maximum number of iterations:" 10 || fail "no prompt for the limit"
          tm send-keys -t e2e C-c
          farewell="" ;;
        overflow)
          type_keys 'm1\r4\r1\r-2e19\r1.25\r-1.25\rn'
          farewell="Floating point error: Overflow." ;;
      esac
      wait_prompt 30 || fail "$way did not end VELDRIX"
      expect_shell_screen "$farewell" "" "$way"
    done
    # Stopped, the shell's screen and title are back; fg takes the alternate screen again.
    tm send-keys -t e2e "clear; printf '\\033]2;the shell\\033\\\\'; echo a line of the shell" Enter
    wait_for 'a line of the shell' 10 || fail "no line of the shell"
    run_from_shell
    tm send-keys -t e2e C-z
    wait_for "Stopped" 10 || fail "Ctrl-Z did not stop VELDRIX"
    wait_prompt 10 || fail "no prompt after Ctrl-Z"
    [ "$(title)" = "the shell" ] || fail "the title while stopped is '$(title)'"
    pane | grep -qF "a line of the shell" || fail "the shell's screen did not come back on Ctrl-Z"
    pane | grep -qF "Please enter your choice" && fail "the menu stays on the shell's screen while stopped"
    tm send-keys -t e2e fg Enter
    wait_for "Please enter your choice" 10 || fail "no menu after fg"
    title | grep -q '^VELDRIX' || fail "the title after fg is '$(title)'"
    type_keys q
    wait_prompt 10 || fail "Q did not end VELDRIX after fg"
    pane | tail -n 2 | head -n 1 | grep -qx "bye \.\.\." || fail "no farewell after fg and Q"
    [ "$(title)" = "the shell" ] || fail "the title after fg and Q is '$(title)'"
    ;;
  last-screen)
    start_shell
    run_from_shell "VELDRIX_ALTSCREEN=0 "
    type_keys q
    wait_for 'PROMPT$' 10 || fail "Q did not end VELDRIX"
    [ "$(cell_text 12 36 7)" = "bye ..." ] || fail "the last screen did not stay"
    pane | grep -qF "a line of the shell" && fail "the shell's screen came back"
    [ "$(title)" = "the shell" ] || fail "the title after Q is '$(title)'"
    ;;
  idle)
    start_veldrix 90 30
    wait_for "Please enter your choice" 15 || fail "no menu"
    pid=$(cat pid)
    sleep 1
    ticks0=$(cpu_ticks "$pid")
    thread_switches "$pid" >switches0
    sleep 10
    ticks1=$(cpu_ticks "$pid")
    thread_switches "$pid" >switches1
    hz=$(getconf CLK_TCK)
    used=$((ticks1 - ticks0))
    # Per cent of one core over the 10 s, to two decimals.
    echo "idle at the menu: $(awk -v t="$used" -v hz="$hz" 'BEGIN {printf "%.2f", t * 100 / hz / 10}')% of a core over 10 s (target: under 0.5%)"
    worst=0
    while read -r tid before; do
      after=$(awk -v t="$tid" '$1 == t {print $2}' switches1)
      [ -n "$after" ] || continue
      woke=$((after - before))
      [ "$tid" = "$pid" ] && who="front-end thread" || who="thread $tid"
      echo "  $who: $woke wake-ups in 10 s"
      [ $woke -gt $worst ] && worst=$woke
    done <switches0
    # Only well above the target fails, so that a loaded machine does not make this flaky.
    [ "$used" -le $((hz * 10 * 3 / 100)) ] || fail "VELDRIX used $used ticks of $((hz * 10)) at the menu"
    [ "$worst" -le 100 ] || fail "a thread woke $worst times in 10 s at the menu"
    ;;
  small)
    start_veldrix 60 20
    wait_for "VELDRIX needs 80 x 25; this terminal is 60 x 20" 10 || fail "no word of the small terminal"
    type_keys m  # the program runs on meanwhile: this key opens the first parameter screen
    sleep 1
    tm resize-window -t e2e -x 90 -y 30
    wait_cell 7 1 "Please enter maximum number of iterations:" || fail "the screen did not come back"
    wait_until 10 hides "needs 80 x 25" || fail "the message stays"
    tm resize-window -t e2e -x 80 -y 24
    wait_for "this terminal is 80 x 24" 10 || fail "no word of the smaller terminal"
    ;;
  file-error)
    start_veldrix 90 30
    wait_for "Please enter your choice" 15 || fail "no menu"
    type_keys 'vmissing.scr\r'
    wait_title "cannot open" 10 || fail "the failed view is not in the title: $(title)"
    type_keys x
    wait_cell 24 20 "Please enter your choice (M, J, V, or Q):" || fail "no menu after the view"
    wait_until 10 row_shows 25 "cannot open" || fail "the failed view is not below the screen: '$(cell_text 25 0 30)'"
    type_keys q
    wait_for "bye ..." 10 || fail "did not quit"
    ;;
  progress)
    # One pixel at a time on the program's thread: a drawing of a second or more, long enough to be
    # seen under way.
    start_veldrix 90 30 VELDRIX_THREADS=0
    wait_for "Please enter your choice" 15 || fail "no menu"
    type_keys 'm1000\r4\r-0.7\r-0.8\r0.2\r0.1\rn'
    wait_title "% drawn" 30 || fail "no progress in the title: $(title)"
    # tmux reports no Shift held alone: the stand-in keys are named while the drawing runs, first
    # in the title, within the 21 characters of it that tmux's status line shows.
    title_starts() { [[ $(title) == "$1"* ]]; }
    wait_until 10 title_starts 'F12 or Ctrl-\ = Shift - VELDRIX - ' ||
      fail "the stand-in keys are not first in the title while drawing: $(title)"
    echo "while drawing: $(title)"
    wait_title "drawn in" 120 || fail "no drawing time in the title: $(title)"
    echo "at the end: $(title)"
    title | grep -qE 'drawn in ([0-9]+\.[0-9] s|[1-9][0-9]* ms)' || fail "the title is $(title)"
    type_keys x
    wait_for "Please enter your choice" 10 || fail "no menu after the drawing"
    ;;
  job-control)
    tm new-session -d -s e2e -x 90 -y 30 "env PS1='PROMPT\$ ' bash --norc --noprofile -i"
    wait_for 'PROMPT$' 10 || fail "no shell"
    tm send-keys -t e2e "cd $work; stty -g > before; VELDRIX_THREADS=0 VELDRIX_DISPLAY=terminal $veldrix & echo \$! > pid; fg" Enter
    wait_for "Please enter your choice" 15 || fail "no menu"
    kill -TSTP "$(cat pid)"
    wait_for "Stopped" 10 || fail "SIGTSTP did not stop VELDRIX"
    tm send-keys -t e2e "clear; stty -g > during" Enter
    wait_nonempty during 10 || fail "the shell did not take the terminal back"
    cmp -s before during || fail "the terminal was not given back: $(cat before) -> $(cat during)"
    tm send-keys -t e2e "fg" Enter
    wait_for "Please enter your choice" 10 || fail "no menu after fg"
    type_keys m
    wait_for "Please enter maximum number of iterations:" 10 || fail "keys do not reach VELDRIX after fg"
    wait_cell 7 1 "Please enter maximum number of iterations:" || fail "not redrawn in full after fg"
    tm send-keys -t e2e C-z
    wait_for "Stopped" 10 || fail "Ctrl-Z did not stop VELDRIX"
    tm send-keys -t e2e "clear; fg" Enter
    wait_for "Please enter maximum number of iterations:" 10 || fail "no redraw after Ctrl-Z and fg"
    # Ctrl-Z in the middle of a drawing of about a second, fg four seconds later: the drawing's
    # time in the title leaves the stop out.
    type_keys '1000\r4\r-0.7\r-0.8\r0.2\r0.1\rn'
    wait_title "% drawn" 30 || fail "no drawing under way: $(title)"
    tm send-keys -t e2e C-z
    wait_for "Stopped" 10 || fail "Ctrl-Z did not stop the drawing"
    sleep 4
    tm send-keys -t e2e "clear; fg" Enter
    wait_title "drawn in" 60 || fail "no drawing time after fg: $(title)"
    title | grep -qE 'drawn in ([0-3]\.[0-9] s|[1-9][0-9]* ms)$' || fail "the time stopped is counted: $(title)"
    type_keys x
    wait_for "Please enter your choice" 10 || fail "no menu after the drawing"
    tm send-keys -t e2e C-]
    wait_for 'PROMPT$' 10 || fail "Ctrl-] did not leave"
    tm send-keys -t e2e "stty -g > after" Enter
    wait_nonempty after 10 || fail "the shell did not run after VELDRIX"
    cmp -s before after || fail "terminal settings changed: $(cat before) -> $(cat after)"
    if tm capture-pane -p -t e2e | grep -qE '\[[0-9;?]*[cnu]'; then fail "a terminal answer was left for the shell"; fi
    ;;
  *)
    fail "unknown case $2"
    ;;
esac
echo "ok: $2"
