#!/usr/bin/env bash
# Runs the dresk binary as a user would and checks its whole output and exit status.
# usage: dresk.sh <dresk binary> pty-echo|pty-silent|pty-signals|pty-output|sim-verdicts|no-device
# The pty cases need socat: it makes a pseudo-terminal whose other end echoes every byte (a loopback
# plug), slowly, or stays silent.
set -u
dresk=$1
case=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/dresk-e2e.XXXXXX")
socat_pid=
cleanup() {
  if [ -n "$socat_pid" ]; then
    kill "$socat_pid" 2>/dev/null
    wait "$socat_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*" >&2
  exit 1
}

banner=$'\r\nDRESK Serial Port Diagnostic for COM1:\r\n'
banner+=$'Tests the 8250 UART, its line drivers and handshake lines with a loopback plug.\r\n\r\n'
banner+=$'You MUST have the following pins jumpered on the serial port\r\n'
banner+=$'connector for this test to be successful:\r\n'
banner+=$'Jumper pins 2 & 3, 4 & 5, and 6 & 20.\r\n\r\n'
banner+=$'Testing overall port performance (external loop):\r\n'
chars=$(printf "$(printf '\\%03o' $(seq 48 125))")  # "0" to "}"
port_good="$banner$chars"$'\r\n\r\nThe COM1 serial port checks out completely OK.\r\n'
not_received=$'ERROR: Transmitted character not received.    \r\n'

# Runs dresk with DRESK_DEVICE=$1, bounded in time; sets $status, output in $work/out and $work/err.
run_dresk() {
  DRESK_DEVICE=$1 timeout 30 "$dresk" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 124 ] && fail "dresk did not finish within 30 s"
}

expect_output() {
  printf '%s' "$1" >"$work/expected"
  cmp -s "$work/expected" "$work/out" || fail "output differs: $(cmp "$work/expected" "$work/out" 2>&1)"
}

# Starts socat with a pseudo-terminal at $work/com1 whose other end runs $1.
start_pty() {
  socat PTY,link="$work/com1",raw,echo=0 EXEC:"$1" 2>"$work/socat.err" &
  socat_pid=$!
  for _ in $(seq 100); do
    [ -e "$work/com1" ] && return 0
    kill -0 "$socat_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "socat made no pseudo-terminal: $(cat "$work/socat.err")"
}

# socat may make the link before its other end runs: wait until a byte comes back, then let any late
# echo drain, so that dresk starts on a quiet line.
wait_for_echo() {
  exec 3<>"$work/com1"
  stty -F "$work/com1" raw -echo
  for _ in $(seq 50); do
    printf p >&3
    if timeout 0.2 head -c1 <&3 >/dev/null; then
      timeout 0.3 cat <&3 >/dev/null
      exec 3>&-
      return 0
    fi
  done
  fail "the echoing end of the pseudo-terminal never answered"
}

# Settings a program other than DRESK may leave on the line, unlike the raw ones of the test.
set_cooked() {
  stty -F "$work/com1" sane -echo
  stty -F "$work/com1" -g
}

case $case in
  pty-echo)
    start_pty cat
    wait_for_echo
    found=$(set_cooked)
    run_dresk "$work/com1"
    expect_output "$port_good"
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    [ "$(cat "$work/err")" = "dresk: testing \"$work/com1\"" ] || fail "standard error: $(cat "$work/err")"
    [ "$(stty -F "$work/com1" -g)" = "$found" ] || fail "the line's settings were not put back"
    ;;
  pty-signals)
    # An echo that takes a while for each byte: the run lasts some seconds, and a signal ends it midway.
    echo 'while (sysread(STDIN, $c, 1)) { select(undef, undef, undef, 0.05); syswrite(STDOUT, $c) }' >"$work/slow_echo"
    start_pty "perl $work/slow_echo"
    wait_for_echo
    # The line stays open here from run to run, so that its far end never finds it closed between
    # them; what is still on its way back after a run is drained through it.
    exec 9<>"$work/com1"
    # Starts DRESK in the background with the signal $1 at its default action, on an output emptied
    # first (the child empties it only once it runs: an output still holding the last run's banner
    # would have the signal sent before this run has begun), and waits for its banner.
    start_signalled_dresk() {
      : >"$work/out"
      DRESK_DEVICE=$work/com1 env --default-signal="$1" "$dresk" >"$work/out" 2>"$work/err" &
      pid=$!
      for _ in $(seq 200); do
        [ "$(wc -c <"$work/out")" -gt 300 ] && break  # the banner: the line is DRESK's by now
        sleep 0.05
      done
    }
    plug_alive() { kill -0 "$socat_pid" 2>/dev/null || fail "$1: the pseudo-terminal's far end ended: $(cat "$work/socat.err")"; }
    for sig in TERM INT HUP USR1 ALRM; do
      plug_alive "before SIG$sig"
      found=$(set_cooked)
      start_signalled_dresk "$sig"
      kill -s "$sig" "$pid"
      { wait "$pid"; } 2>/dev/null
      status=$?
      [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit status $status, not ended by the signal"
      plug_alive "after SIG$sig"
      now=$(stty -F "$work/com1" -g 2>&1)
      [ "$now" = "$found" ] || fail "SIG$sig: the line's settings were not put back: $found -> $now"
      timeout 0.5 cat <&9 >/dev/null  # what was still on its way back
    done
    # A line left echoing (as a tty is by default) sends a byte still on its way round and round
    # after a run is killed; the next run must not take it for the echo of its first character.
    stty -F "$work/com1" sane
    start_signalled_dresk TERM
    kill -s TERM "$pid"
    { wait "$pid"; } 2>/dev/null
    run_dresk "$work/com1"
    expect_output "$port_good"
    [ "$status" -eq 0 ] || fail "the run after a killed one: exit status $status, expected 0"
    ;;
  pty-output)
    # Standard output that cannot be written: the line is put back all the same, whether the
    # process is ended by the signal (SIGPIPE, SIGXFSZ) or, with the signal ignored, sees the write fail.
    start_pty cat
    wait_for_echo
    mkfifo "$work/fifo"
    for way in pipe-signal pipe-error size-signal size-error; do
      found=$(set_cooked)
      case $way in
        pipe-*)
          # A pipe whose reader has gone: opened both ways, then its read end closed.
          exec 4<>"$work/fifo" 5>"$work/fifo" 4<&-
          ignore=PIPE expected=141
          ;;
        size-*)
          exec 5>"$work/log"
          ignore=XFSZ expected=153
          ;;
      esac
      # Standard error through a pipe of its own, which no size limit touches.
      if [ "${way#*-}" = error ]; then
        (ulimit -f 0; DRESK_DEVICE=$work/com1 exec env --ignore-signal=$ignore "$dresk" 2>&1 >&5) | cat >"$work/err"
        status=${PIPESTATUS[0]}
        [ "$status" -eq 3 ] || fail "$way: exit status $status, expected 3"
        grep -qE '^dresk: cannot write to standard output: (Broken pipe|File too large)$' "$work/err" ||
          fail "$way: standard error: $(cat "$work/err")"
      else
        (ulimit -f 0; DRESK_DEVICE=$work/com1 exec env --default-signal=$ignore "$dresk" 2>&1 >&5) | cat >"$work/err"
        status=${PIPESTATUS[0]}
        [ "$status" -eq "$expected" ] || fail "$way: exit status $status, expected $expected (the signal)"
      fi
      exec 5>&-
      [ "$(stty -F "$work/com1" -g)" = "$found" ] || fail "$way: the line's settings were not put back"
    done
    ;;
  pty-silent)
    start_pty "sleep 60"
    found=$(set_cooked)
    run_dresk "$work/com1"
    [ "$(stty -F "$work/com1" -g)" = "$found" ] || fail "the line's settings were not put back"
    out=$(cat -v "$work/out")
    head=$(printf '%s' "$banner$not_received"$'\r\nThe internal loopback test is not possible on this port:\r\n' | cat -v)
    tail=$(printf '%s' $'.\r\nNo verdict on the UART.\r\n' | cat -v)
    [[ "$out" == "$head"*"$tail" ]] || fail "unexpected output: $out"
    # The port's explanation, wrapped at blanks to the screen's 80 columns.
    why=$(tail -c +$(($(printf '%s' "$banner$not_received" | wc -c) + 1)) "$work/out" | tr -d '\r' | sed -n '3,$p' | head -n -1)
    tr -d '\r' <"$work/out" | awk 'length > 79 { exit 1 }' || fail "a line does not fit 80 columns: $out"
    [[ "$(echo "$why" | tr '\n' ' ')" == "\"$work/com1\" has no modem control lines ("*"), so its UART cannot loop back. " ]] ||
      fail "the explanation is not whole: $why"
    [ "$status" -eq 3 ] || fail "exit status $status, expected 3 (could not test)"
    ;;
  sim-verdicts)
    run_dresk sim:plug
    expect_output "$port_good"
    [ "$status" -eq 0 ] || fail "sim:plug: exit status $status"
    [ "$(cat "$work/err")" = "dresk: testing a simulated 8250 with a loopback plug" ] ||
      fail "sim:plug: standard error: $(cat "$work/err")"
    # A failure after some characters: the echoed ones end their line before the message.
    run_dresk sim:framing@5
    [[ "$(cat "$work/out")" == "$banner"$'01234\r\nERROR associated with character received.     \r\n'* ]] ||
      fail "sim:framing@5: $(cat -v "$work/out")"
    for pair in none:1 stuck-bit:1 none,uart-break:2 uart-tx-stuck@3:2 uart-tx-slow:0; do
      run_dresk "sim:${pair%:*}"
      [ "$status" -eq "${pair##*:}" ] || fail "sim:${pair%:*}: exit status $status, expected ${pair##*:}"
    done
    ;;
  no-device)
    for setting in "$work/missing" sim:smoke; do
      run_dresk "$setting"
      [ "$status" -eq 4 ] || fail "$setting: exit status $status, expected 4"
      [ -s "$work/out" ] && fail "$setting: wrote to standard output"
      [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$setting: not one line on standard error: $(cat "$work/err")"
    done
    run_dresk "$work/missing"
    grep -qx "dresk: cannot open the serial port \"$work/missing\": No such file or directory" "$work/err" ||
      fail "message: $(cat "$work/err")"
    # Where the default port is the kernel's console, it is left alone unless named.
    if grep -qw ttyS0 /sys/class/tty/console/active 2>/dev/null; then
      run_dresk ""
      [ "$status" -eq 4 ] || fail "the console by default: exit status $status, expected 4"
      [ -s "$work/out" ] && fail "the console by default: wrote to standard output"
      grep -qx 'dresk: "/dev/ttyS0" is the system console; to test it, name it in DRESK_DEVICE' "$work/err" ||
        fail "the console by default: $(cat "$work/err")"
    fi
    DRESK_DEVICE=sim:plug timeout 30 "$dresk" extra >/dev/null 2>&1
    [ $? -eq 5 ] || fail "an argument should give exit status 5"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case)"
