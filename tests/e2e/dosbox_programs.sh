#!/usr/bin/env bash
# VELDRIX.COM and DRESK.COM run in DOSBox (a Hercules machine, under an Xvfb display of its own),
# checked against the Linux build's programs given the same keys or the matching simulated device.
#   dosbox_programs.sh VELDRIX DRESK DOS_BUILD_DIR CASE [SCREEN_CHECK | MODEL_CHECK]
# CASE: mandelbrot | julia | dresk-none | dresk-echo | title-pause | input-ends | screens | model
# Skipped (77) when dosbox, Xvfb (socat for dresk-echo, xdotool for screens) is missing, or the DOS
# build is absent.
set -u
veldrix=$(realpath "$1")
dresk=$(realpath "$2")
dos_build=$3
case=$4
here=$(dirname "$(realpath "$0")")
source "$here/dosbox_helpers.sh"

missing=$(dosbox_tools_missing) && { echo "skipped: $missing is not installed"; exit 77; }
[ "$case" = dresk-echo ] && ! command -v socat >/dev/null && { echo "skipped: socat is not installed"; exit 77; }
[ "$case" = screens ] && ! command -v xdotool >/dev/null && { echo "skipped: xdotool is not installed"; exit 77; }
for program in VELDRIX DRESK; do
  [ -f "$dos_build/$program.COM" ] || {
    echo "skipped: $dos_build/$program.COM is not built (cmake -S dos -B build-dos && cmake --build build-dos)"
    exit 77
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-e2e.XXXXXX")
drive=$work/c
mkdir -p "$drive" "$work/linux"
socat_pid=""
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  dosbox_cleanup
  if [ -n "${VELDRIX_E2E_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*" >&2
  grep -v "Capturing Screenshot" "$work/dosbox.log" 2>/dev/null | tail -20 | sed "s/^/  dosbox: /" >&2
  exit 1
}
cp "$dos_build/VELDRIX.COM" "$dos_build/DRESK.COM" "$drive/"
dosbox_start_display "$work" || fail "Xvfb did not start"

# RUN.BAT with CR LF line ends: the given command, then its exit status into RC.TXT.
write_batch() {
  { echo "$1"; dosbox_errorlevel_lines RC.TXT; } | sed 's/$/\r/' >"$drive/RUN.BAT"
}
dos_status() { tr -d ' \r\n' <"$drive/RC.TXT" 2>/dev/null; }

# The same keys to both builds; the file each saves must be the same, byte for byte.
same_saved_file() {
  local keys=$1 file=$2
  printf "$keys" >"$drive/KEYS.TXT"
  write_batch "VELDRIX <KEYS.TXT >STDOUT.TXT"
  dosbox_run "$drive" 300 || fail "DOSBox did not finish within 300 s"
  [ "$(dos_status)" = 0 ] || fail "VELDRIX.COM ended with status '$(dos_status)'"
  [ -f "$drive/$file" ] || fail "VELDRIX.COM saved no $file"
  (cd "$work/linux" && printf "$keys" | "$veldrix" >/dev/null 2>err) || fail "the Linux build failed"
  cmp "$work/linux/$file" "$drive/$file" || fail "the saved files differ"
}

# What DRESK writes to standard output, without the characters it echoes through the BIOS teletype:
# those go to the screen under DOS, and to the same output in the Linux build.
without_echoed_characters() {
  perl -0pe 's/((?:\(external loop\)|performace):\r\n)[0-}]*?(?=\r\n\r\n|ERROR)/$1/g' "$1"
}

# DRESK on COM1 as SERIAL1 configures it, against the Linux build on DEVICE.
same_dresk_output() {
  local serial1=$1 device=$2
  write_batch "DRESK >DRESK.OUT"
  # Slow enough that the wait for each echoed character spans its round trip, as on the PCs the
  # program was written for.
  DOSBOX_CYCLES="fixed 1000" dosbox_run "$drive" 120 "$serial1" || fail "DOSBox did not finish within 120 s"
  DRESK_DEVICE=$device "$dresk" >"$work/linux/dresk.out" 2>"$work/linux/err"
  local linux_status=$?
  [ "$(dos_status)" = "$linux_status" ] || fail "DRESK.COM ended with status '$(dos_status)', the Linux build with $linux_status"
  without_echoed_characters "$work/linux/dresk.out" >"$work/linux/expected"
  cmp "$work/linux/expected" "$drive/DRESK.OUT" || fail "the outputs differ"
}

# Presses DOSBox's screenshot key until its capture shows what SCRIPT leaves on the emulated PC,
# within SECONDS; shoot_for fails quietly, shoot_until ends the test.
shoot_for() {
  local script=$1 seconds=$2 deadline shots shot
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  while :; do
    shots=$(ls "$drive/CAPTURE" | wc -l)
    xdotool key ctrl+F5
    for _ in $(seq 20); do [ "$(ls "$drive/CAPTURE" | wc -l)" -gt "$shots" ] && break; sleep 0.05; done
    sleep 0.1  # DOSBox may still be writing it
    shot=$(ls -t "$drive/CAPTURE"/*.png 2>/dev/null | head -1)
    if [ -n "$shot" ]; then
      "$screen_check" "$script" "$shot" >"$work/check.log" 2>&1 && return 0
    else
      echo "Ctrl-F5 saved no screenshot" >"$work/check.log"
    fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
shoot_until() {
  shoot_for "$1" "$2" || fail "no screenshot showed $1: $(cat "$work/check.log")"
}

# Types KEYS until DOSBox shows SCRIPT: a busy DOSBox can lose a key. Only for keys that change
# nothing when typed once more at the screen they lead to. DOSBox's keyboard may still hold Ctrl down
# from the screenshot key: a Ctrl of its own lets go first.
type_until() {
  local keys=$1 script=$2
  for _ in 1 2 3 4 5; do
    xdotool key Control_L
    sleep 0.2
    xdotool type --delay 100 -- "$keys"
    shoot_for "$script" 5 && return 0
  done
  fail "no screenshot showed $script after typing '$keys': $(cat "$work/check.log")"
}

case "$case" in
  mandelbrot)  # the worked example: limit 21, modulus 4
    same_saved_file 'M21\n4\n1\n-2\n1.25\n-1.25\nYMANDEL.SCR\n Q' MANDEL.SCR
    ;;
  julia)
    same_saved_file 'J40\n4\n1.6\n-1.6\n1.2\n-1.2\n-0.75\n0.11\nYJULIA.SCR\n Q' JULIA.SCR
    ;;
  dresk-none)  # a UART with nothing attached to its connector
    same_dresk_output dummy sim:none
    ;;
  dresk-echo)  # COM1 joined through DOSBox's null modem to a local echo, as a loopback plug would
    # socat says when it listens; a port already taken ends it instead, and another is tried.
    for _ in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 40000))
      socat -d -d TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr PIPE 2>"$work/socat.err" &
      socat_pid=$!
      until grep -q " listening on " "$work/socat.err" || ! kill -0 "$socat_pid" 2>/dev/null; do sleep 0.05; done
      grep -q " listening on " "$work/socat.err" && kill -0 "$socat_pid" 2>/dev/null && break
      socat_pid=""
    done
    [ -n "$socat_pid" ] || fail "socat could not listen on a local port"
    same_dresk_output "nullmodem server:127.0.0.1 port:$port transparent:1" sim:plug
    ;;
  title-pause)  # keys from a redirected file reach the program; the title waits four seconds of DOSBox's clock
    printf 'Q' >"$drive/KEYS.TXT"
    write_batch "VELDRIX <KEYS.TXT"
    start=$(date +%s%N)
    dosbox_run "$drive" 60 || fail "DOSBox did not finish within 60 s"
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    [ "$(dos_status)" = 0 ] || fail "VELDRIX.COM ended with status '$(dos_status)'"
    [ "$elapsed_ms" -ge 4000 ] || fail "the run took $elapsed_ms ms, less than the title's four seconds"
    echo "VELDRIX.COM with Q typed: $elapsed_ms ms in DOSBox"
    ;;
  input-ends)  # the keys run out at the key wait after a drawing: the program ends cleanly, as on Linux
    printf 'M5\n4\n1\n-2\n1.25\n-1.25\nN' >"$drive/KEYS.TXT"
    write_batch "VELDRIX <KEYS.TXT"
    dosbox_run "$drive" 120 || fail "DOSBox did not finish within 120 s: the program waits for keys that are not there"
    [ "$(dos_status)" = 0 ] || fail "VELDRIX.COM ended with status '$(dos_status)'"
    ;;
  screens)  # DOSBox's own screenshots: title, menu, typed window, finished drawing, a file viewed
    screen_check=$(realpath "$5")
    mkdir -p "$drive/CAPTURE"
    write_batch "VELDRIX"
    dosbox_run "$drive" 300 &
    dosbox_pid=$!
    wid=""
    for _ in $(seq 400); do
      wid=$(xdotool search --name '^DOSBox' 2>/dev/null | head -1)
      [ -n "$wid" ] && break
      sleep 0.05
    done
    [ -n "$wid" ] || fail "no DOSBox window appeared"
    xdotool windowfocus "$wid" 2>/dev/null
    shoot_until title 4
    shoot_until keys: 20
    # Lower case, so that no Shift is held when the drawing starts polling it.
    xdotool type --delay 60 'm21'
    for line in 4 1 -2 1.25 -1.25; do
      xdotool key Return
      xdotool type --delay 60 -- "$line"
    done
    # The window's values as DOS echoed them, the last one not yet entered.
    shoot_until $'keys:m21\n4\n1\n-2\n1.25\n-1.25' 20
    xdotool key Control_L
    xdotool key Return
    # The picture is saved as soon as it is finished: only then is Ctrl-F5 pressed, since Ctrl, like
    # Shift, stops a drawing.
    xdotool type --delay 60 yshot.scr
    xdotool key Return
    for _ in $(seq 1200); do [ -f "$drive/SHOT.SCR" ] && break; sleep 0.1; done
    [ -f "$drive/SHOT.SCR" ] || fail "the drawing was not saved within 120 s"
    sleep 0.5
    cd "$work/linux"  # where the emulated PC saves its copy
    shoot_until $'keys:m21\n4\n1\n-2\n1.25\n-1.25\nyshot.scr\n' 20
    # Back to the menu, and a Julia set that the Linux build saved viewed.
    printf 'J40\n4\n1.6\n-1.6\n1.2\n-1.2\n-0.75\n0.11\nYview.scr\n Q' | "$veldrix" >/dev/null 2>&1
    cp view.scr "$drive/VIEW.SCR" || fail "the Linux build saved no view.scr"
    drawn=$'keys:m21\n4\n1\n-2\n1.25\n-1.25\nyshot.scr\n'
    # A name that lost a key opens no file and leaves the drawing on the screen: then once more.
    viewed=""
    for _ in 1 2 3 4; do
      type_until ' ' "$drawn "
      type_until v "$drawn v"
      xdotool type --delay 100 view.scr
      xdotool key Return
      shoot_for file:view.scr 10 && { viewed=yes; break; }
    done
    [ -n "$viewed" ] || fail "no screenshot showed the viewed file: $(cat "$work/check.log")"
    # Out: Q is typed until the program ends.
    for _ in $(seq 20); do
      xdotool key Control_L
      sleep 0.2
      xdotool type --delay 100 ' q'
      for _ in $(seq 10); do [ -f "$drive/RC.TXT" ] && break; sleep 0.1; done
      [ -f "$drive/RC.TXT" ] && break
    done
    wait "$dosbox_pid" || fail "DOSBox did not finish"
    [ "$(dos_status)" = 0 ] || fail "VELDRIX.COM ended with status '$(dos_status)'"
    ;;
  model)  # the arithmetic model that finds a trapped pixel's exception, as 16-bit code
    [ -f "$dos_build/MODELCHK.COM" ] || { echo "skipped: $dos_build/MODELCHK.COM is not built"; exit 77; }
    cp "$dos_build/MODELCHK.COM" "$drive/"
    write_batch "MODELCHK >MODEL.TXT"
    dosbox_run "$drive" 300 || fail "DOSBox did not finish within 300 s"
    [ "$(dos_status)" = 0 ] || fail "MODELCHK.COM ended with status '$(dos_status)'"
    "$5" >"$work/linux/model.txt" || fail "the Linux model check failed"
    cmp "$work/linux/model.txt" "$drive/MODEL.TXT" || fail "the model's results differ: $(diff "$work/linux/model.txt" "$drive/MODEL.TXT")"
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
echo "ok ($case)"
