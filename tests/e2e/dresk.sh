#!/usr/bin/env bash
# Runs the dresk binary as a user would and checks its whole output and exit status.
# usage: dresk.sh <dresk binary> pty-echo|pty-silent|sim-verdicts|no-device
# The pty cases need socat: it makes a pseudo-terminal whose other end echoes every byte (a loopback
# plug) or stays silent.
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
banner+=$'Checks the 8250 UART, its line drivers and the handshake lines with a loopback plug.\r\n\r\n'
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

case $case in
  pty-echo)
    start_pty cat
    wait_for_echo
    run_dresk "$work/com1"
    expect_output "$port_good"
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    ;;
  pty-silent)
    start_pty "sleep 60"
    run_dresk "$work/com1"
    out=$(cat -v "$work/out")
    head=$(printf '%s' "$banner$not_received"$'\r\nThe internal loopback test is not possible on this port: '"$work/com1"' has no modem control lines (' | cat -v)
    tail=$(printf '%s' $'), so its UART cannot loop back.\r\nNo verdict on the UART.\r\n' | cat -v)
    [[ "$out" == "$head"*"$tail" ]] || fail "unexpected output: $out"
    [ "$status" -eq 3 ] || fail "exit status $status, expected 3 (could not test)"
    ;;
  sim-verdicts)
    run_dresk sim:plug
    expect_output "$port_good"
    [ "$status" -eq 0 ] || fail "sim:plug: exit status $status"
    for pair in none:1 stuck-bit:1 none,uart-break:2 uart-tx-stuck@3:2; do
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
    grep -qx "dresk: cannot open serial port $work/missing: No such file or directory" "$work/err" ||
      fail "message: $(cat "$work/err")"
    DRESK_DEVICE=sim:plug timeout 30 "$dresk" extra >/dev/null 2>&1
    [ $? -eq 5 ] || fail "an argument should give exit status 5"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case)"
