#!/usr/bin/env bash
# The window as the desktop around it sees it, under an Xvfb of its own with no window manager:
#   window_host_e2e.sh CASE VELDRIX WINDOW_CHECK SCR2PNG PICTURE.png
# CASE is one of:
#   idle          the CPU VELDRIX takes at the menu over 10 s (printed; fails only far above 0.5%)
#   title         a drawing's progress, a failed save and a screenshot told in the window's title;
#                 a capital typed at the save question stops no drawing; SIGTERM still gives the
#                 end-of-run lines
#   fullscreen    F11 twice gives the picture of before, F11 once covers the screen with it
#   colours       scr2png's pictures equal the window's screenshots of the same screen file
#   silent        an X display, then a Wayland compositor, that never answers: one line, then VELDRIX
#                 goes on without a window
#   display-lost  the X server killed under VELDRIX: its own messages, one line, status 4
#   killed        this script killed outright (SIGKILL) part way: VELDRIX and Xvfb end all the same
#   zoom          a box dragged over the worked Mandelbrot types its window (told in the title), whose
#                 picture is the file redirected input saves for it and lies within a dot of the box;
#                 a right click zooms out, the back button types the windows before again
set -euo pipefail
case_name=$1
veldrix=$(realpath "$2")
check=$(realpath "$3")
scr2png=$(realpath "$4")
picture=$(realpath "$5")
here=$(dirname "$(realpath "$0")")
for tool in Xvfb xdotool import identify compare python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid="" veldrix_pid="" silent_pid="" silent_wayland_pid="" inner_pid=""
. "$here/process_guard.sh"
cleanup() {
  for pid in $inner_pid $veldrix_pid $silent_pid $silent_wayland_pid $xvfb_pid; do stop_pid "$pid"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -s "$work/stderr" ] && sed 's/^/  veldrix: /' "$work/stderr"
  exit 1
}

. "$here/window_helpers.sh"

# Waits until the window's capture shows what SCRIPT leaves on the emulated monitor, and is SIZE
# (WIDTHxHEIGHT) when that is given; keeps it as FILE. The window changes size and paints in its own
# time after a key: a capture is taken again until it is the state asked for.
capture_until() {
  local script=$1 file=$2 seconds=$3 size=${4:-} deadline
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  until import -window "$wid" "$file" 2>/dev/null && "$check" match-window "$script" "$file" >"$work/match.log" 2>&1 &&
    { [ -z "$size" ] || [ "$(identify -format %wx%h "$file")" = "$size" ] || { echo "the capture is $(identify -format %wx%h "$file"), not $size" >"$work/match.log"; false; }; }; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "the window does not show $script${size:+ at $size}: $(cat "$work/match.log")"
    sleep 0.2
  done
}

# Waits until the window's title matches the extended regular expression, within SECONDS.
title_until() {
  local pattern=$1 seconds=$2 title=""
  for _ in $(seq $((seconds * 10))); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null || true)
    if grep -Eq -- "$pattern" <<<"$title"; then
      echo "title: $title"
      return 0
    fi
    sleep 0.1
  done
  fail "the title never matched /$pattern/ (last: \"$title\")"
}

wait_exit() {
  local expected=$1 status=0
  for _ in $(seq 100); do kill -0 "$veldrix_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$veldrix_pid" 2>/dev/null && fail "VELDRIX still runs"
  wait "$veldrix_pid" || status=$?
  veldrix_pid=""
  [ "$status" -eq "$expected" ] || fail "VELDRIX ended with status $status, not $expected"
}

type_lines() { for line in "$@"; do xdotool type --delay 20 -- "$line"; xdotool key Return; done; }

# Process CPU time in clock ticks, from /proc/PID/stat (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

case $case_name in
idle)
  start_xvfb
  start_veldrix
  capture_until keys: "$work/menu.png" 10
  ticks=$(getconf CLK_TCK)
  before=$(cpu_ticks "$veldrix_pid")
  declare -A thread_before
  for t in /proc/"$veldrix_pid"/task/*; do thread_before[$t]=$(cpu_ticks "$veldrix_pid/task/${t##*/}"); done
  sleep 10
  after=$(cpu_ticks "$veldrix_pid")
  busiest=0
  for t in /proc/"$veldrix_pid"/task/*; do
    [ "${t##*/}" = "$veldrix_pid" ] && continue  # the main thread, the window's
    used=$(($(cpu_ticks "$veldrix_pid/task/${t##*/}") - ${thread_before[$t]:-0}))
    [ "$used" -gt "$busiest" ] && busiest=$used
  done
  used=$((after - before))
  percent=$(awk -v u="$used" -v t="$ticks" 'BEGIN { printf "%.2f", 100 * u / t / 10 }')
  echo "idle at the menu: $percent% of a core over 10 s ($used ticks of 1/$ticks s); busiest other thread: $busiest ticks"
  # The goal is under 0.5%; only a figure far above it fails, so a loaded machine does not.
  [ "$used" -le $((ticks * 10 * 5 / 100)) ] || fail "VELDRIX takes $percent% of a core at the menu"
  # The program thread waits for a key and the engine's threads for work: none of them runs.
  [ "$busiest" -le $((ticks / 10)) ] || fail "a thread other than the window's ran $busiest ticks at the menu"
  xdotool type q
  wait_exit 0
  ;;
title)
  start_xvfb
  start_veldrix VELDRIX_THREADS=0
  capture_until keys: "$work/menu.png" 10
  # A drawing long enough to be seen growing, then its time once drawn.
  xdotool type m
  type_lines 300 4 1 -2 1.25 -1.25
  xdotool type n
  title_until '^VELDRIX - [0-9]+% drawn$' 15
  title_until '^VELDRIX - drawn in ([0-9]+\.[0-9] s|[1-9][0-9]* ms)$' 30
  xdotool key F12
  title_until '^VELDRIX - saved veldrix-001\.png$' 5
  [ "$(identify -format %h "$work/veldrix-001.png")" = 348 ] || fail "F12 saved no picture of the page"
  xdotool key space
  title_until '^VELDRIX$' 10
  # The save question answered by a capital, typed with Shift held: the Shift let go during the
  # drawing's notice is not seen held when the drawing starts (the shift flags follow the keys as
  # they are pressed and released, not the type-ahead), so the drawing is not stopped.
  xdotool type m
  type_lines 21 4 1 -2 1.25 -1.25
  xdotool type N
  title_until '^VELDRIX - (drawn in|stopped after) ' 15
  title=$(xdotool getwindowname "$wid")
  [[ $title == "VELDRIX - drawn in "* ]] || fail "a capital N at the save question stopped the drawing: $title"
  xdotool key space
  title_until '^VELDRIX$' 10
  # A save into a folder that does not exist is told at once, not only when VELDRIX ends.
  xdotool type m
  type_lines 21 4 1 -2 1.25 -1.25
  xdotool type y
  type_lines no/x.scr
  title_until '^VELDRIX - cannot create "no/x\.scr": No such file or directory$' 15
  # SIGTERM ends VELDRIX its own way: the end-of-run line, then the signal's status.
  kill -TERM "$veldrix_pid"
  wait_exit 143
  grep -qx 'veldrix: cannot create "no/x.scr": No such file or directory' "$work/stderr" ||
    fail "the end-of-run line is missing"
  ;;
fullscreen)
  start_xvfb
  start_veldrix
  capture_until keys: "$work/before.png" 10
  xdotool key F11
  capture_until keys: "$work/full.png" 10 1600x1200
  xdotool key F11
  capture_until keys: "$work/after.png" 10 "$(identify -format %wx%h "$work/before.png")"
  xdotool type q
  wait_exit 0
  ;;
colours)
  "$scr2png" --to-scr "$picture" "$work/pic.scr"
  start_xvfb
  # One pixel per dot in green, then the monitor's 4:3 picture in amber: scr2png gives the same.
  for run in "green dots" "amber monitor"; do
    set -- $run
    start_veldrix VELDRIX_PHOSPHOR="$1" VELDRIX_SCREENSHOT="$2"
    capture_until keys: "$work/menu.png" 10
    shape=()
    [ "$2" = monitor ] && shape=(--monitor)
    "$scr2png" --colour "$1" "${shape[@]}" "$work/pic.scr" "$work/scr2png-$1.png"
    size=$(identify -format %wx%h "$work/scr2png-$1.png")
    xdotool type v
    type_lines pic.scr
    # F12 until the screenshot shows the file viewed (the view takes its time to load and show it).
    differ="no screenshot"
    deadline=$(($(date +%s) + 20))
    while [ "$(date +%s)" -lt "$deadline" ]; do
      rm -f "$work/veldrix-001.png"
      xdotool key F12
      for _ in $(seq 50); do [ -s "$work/veldrix-001.png" ] && break; sleep 0.1; done
      [ -s "$work/veldrix-001.png" ] || continue
      mv "$work/veldrix-001.png" "$work/window-$1.png"
      if [ "$size" = "$(identify -format %wx%h "$work/window-$1.png")" ]; then
        differ=$(compare -metric AE "$work/window-$1.png" "$work/scr2png-$1.png" null: 2>&1 || true)
        [ "$differ" = 0 ] && break
      else
        differ="a picture of another size"
      fi
      sleep 0.2
    done
    echo "$1, $2: $size, $differ pixels differ"
    [ "$differ" = 0 ] || fail "$1 $2: scr2png's picture is not the window's"
    xdotool key space
    xdotool type q
    wait_exit 0
  done
  ;;
silent)
  python3 "$here/silent_display.py" >"$work/silent" &
  silent_pid=$!
  guard_pid "$silent_pid"
  for _ in $(seq 50); do [ -s "$work/silent" ] && break; sleep 0.1; done
  [ -s "$work/silent" ] || fail "no silent display"
  export DISPLAY=":$(head -1 "$work/silent")"
  # With redirected input the fallback is no display: the keys are read and VELDRIX ends.
  start=$(date +%s)
  status=0
  printf 'q' | VELDRIX_DISPLAY=window timeout 30 "$veldrix" >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" -eq 0 ] || fail "VELDRIX ended with status $status"
  grep -qx "veldrix: the display $DISPLAY did not answer within 3 seconds; no window" "$work/stderr" ||
    fail "no word of the silent display"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "more than one line on standard error"
  echo "silent display: given up after $(($(date +%s) - start)) s with the title's pause"
  # A Wayland compositor that never answers, and no X display: the same.
  python3 "$here/silent_display.py" wayland "$work" >"$work/silent-wayland" &
  silent_wayland_pid=$!
  guard_pid "$silent_wayland_pid"
  for _ in $(seq 50); do [ -s "$work/silent-wayland" ] && break; sleep 0.1; done
  [ -s "$work/silent-wayland" ] || fail "no silent Wayland socket"
  wayland=$(head -1 "$work/silent-wayland")
  status=0
  printf 'q' | env -u DISPLAY WAYLAND_DISPLAY="$wayland" VELDRIX_DISPLAY=window timeout 30 "$veldrix" \
    >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" -eq 0 ] || fail "with a silent Wayland compositor VELDRIX ended with status $status"
  [ "$(cat "$work/stderr")" = "veldrix: the display $wayland did not answer within 3 seconds; no window" ] ||
    fail "no word of the silent Wayland compositor"
  # SIGTERM while the display is tried ends VELDRIX at once.
  (exec env VELDRIX_DISPLAY=window "$veldrix" </dev/null >/dev/null 2>&1) &
  veldrix_pid=$!
  sleep 1
  kill -TERM "$veldrix_pid"
  wait_exit 143
  ;;
display-lost)
  start_xvfb
  start_veldrix
  capture_until keys: "$work/menu.png" 10
  # A failed view first: its end-of-run line must come out even so.
  xdotool type v
  type_lines missing.scr
  title_until '^VELDRIX - cannot open "missing\.scr": No such file or directory$' 15
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  wait_exit 4
  [ "$(cat "$work/stderr")" = $'veldrix: cannot open "missing.scr": No such file or directory\nveldrix: the display was lost' ] ||
    fail "standard error is not the program's line and the display's"
  ;;
killed)
  bash "$0" idle "$veldrix" "$check" "$scr2png" "$picture" >"$work/inner.log" 2>&1 &
  inner_pid=$!
  # The inner test's VELDRIX and Xvfb, once both run.
  started=""
  for _ in $(seq 100); do
    started=$(ps -o pid=,comm= --ppid "$inner_pid" | awk '$2 == "veldrix" || $2 == "Xvfb" { print $1 }' | tr '\n' ' ' || true)
    [ "$(wc -w <<<"$started")" -eq 2 ] && break
    sleep 0.1
  done
  [ "$(wc -w <<<"$started")" -eq 2 ] || fail "the inner test started no VELDRIX and Xvfb: $(cat "$work/inner.log")"
  kill -KILL "$inner_pid"
  wait "$inner_pid" 2>/dev/null || true
  inner_pid=""
  for pid in $started; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$pid" 2>/dev/null || fail "process $pid ($(ps -o comm= -p "$pid")) outlived the killed test"
  done
  echo "killed test: its processes $started ended with it"
  ;;
zoom)
  start_xvfb
  start_veldrix
  capture_until keys: "$work/menu.png" 10
  xdotool type m
  type_lines 21 4 1 -2 1.25 -1.25
  xdotool type n
  title_until '^VELDRIX - drawn in' 20
  # F12's picture of the page, as NAME.png.
  shot() {
    rm -f "$work/veldrix-001.png"
    xdotool key F12
    for _ in $(seq 100); do [ -s "$work/veldrix-001.png" ] && break; sleep 0.05; done
    [ -s "$work/veldrix-001.png" ] || fail "F12 saved no picture"
    mv "$work/veldrix-001.png" "$work/$1.png"
  }
  # After a gesture: the answers it typed told in the title through the drawing's screens, then
  # beside its "drawn in"; `answers` is left holding them.
  typed_zoom() {
    title_until '^VELDRIX - zoom: [-0-9.e ]+$' 20
    answers=$(xdotool getwindowname "$wid" | sed 's/^VELDRIX - zoom: //')
    title_until "^VELDRIX - zoom: $answers - drawn in" 30
  }
  shot worked
  read -r width height < <(xdotool getwindowgeometry "$wid" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
  # The window shows the page 4:3 filling it (its first size is 4:3): 720 dots across, 348 down.
  [ "$((width * 3))" = "$((height * 4))" ] || fail "the window is ${width}x$height, not 4:3"
  x0=$((width * 2 / 7)) y0=$((height * 2 / 7)) x1=$((width / 2)) y1=$((height * 3 / 7))
  xdotool mousemove --window "$wid" "$x0" "$y0" mousedown 1 mousemove --window "$wid" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) \
    mousemove --window "$wid" "$x1" "$y1" mouseup 1
  typed_zoom
  zoomed=$answers
  shot zoomed
  # The window lies within one dot of the box: the P of each edge's place on the picture, a dot of
  # the worked window being 3/718 wide and 2.5/346 high.
  awk -v a="$zoomed" -v w="$width" -v h="$height" -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" 'BEGIN {
    split(a, v, " ")
    want[3] = -2 + (x1 * 720 / w) * 3 / 718; want[4] = -2 + (x0 * 720 / w) * 3 / 718
    want[5] = -1.25 + (y1 * 348 / h) * 2.5 / 346; want[6] = -1.25 + (y0 * 348 / h) * 2.5 / 346
    for (k = 3; k <= 6; k++) {
      dot = k <= 4 ? 3 / 718 : 2.5 / 346
      d = v[k] - want[k]
      if (d < -dot || d > dot) { print "answer " k - 2 " of the window, " v[k] ", is not within a dot of " want[k]; exit 1 }
    }
  }' || fail "the zoom's window $zoomed is not the dragged box's"
  xdotool click 3
  typed_zoom
  out=$answers
  shot out
  xdotool click 8
  typed_zoom
  [ "$answers" = "$zoomed" ] || fail "back typed $answers, not the zoomed window $zoomed"
  shot back
  xdotool click 8
  typed_zoom
  [ "$answers" = "21 4 1 -2 1.25 -1.25" ] || fail "back typed $answers, not the worked window"
  shot worked-again
  xdotool key space
  title_until '^VELDRIX$' 10
  xdotool type q
  wait_exit 0
  # Each picture is the file redirected input saves for the window typed, dot for dot.
  drawings=""
  for run in "zoomed:$zoomed" "out:$out"; do
    name=${run%%:*}
    set -- ${run#*:}
    printf 'M%s\n%s\n%s\n%s\n%s\n%s\nY%s.scr\n Q' "$@" "$name" | (cd "$work" && "$veldrix" >/dev/null 2>&1) &
    drawings="$drawings $!"
  done
  for pid in $drawings; do wait "$pid" || fail "redirected input ended with status $?"; done
  for name in zoomed out; do
    "$scr2png" --colour green "$work/$name.scr" "$work/$name-file.png"
    differ=$(compare -metric AE "$work/$name.png" "$work/$name-file.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the $name picture is not the redirected input's file ($differ dots differ)"
  done
  for pair in "back zoomed" "worked-again worked"; do
    set -- $pair
    differ=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "going back drew another picture than before ($1 against $2: $differ dots)"
  done
  echo "zoomed to $zoomed, out to $out, and back"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "window $case_name: ok"
