# Sourced by the window's end-to-end scripts: the processes a script starts end with it, by their
# ids, however it ends. A signal to the script (a timeout, Ctrl-C) becomes an exit, which runs
# `cleanup`; a guard beside each process ends it when the script itself is killed outright.
#   guard_pid PID     ends PID (TERM, then KILL) once this script has gone
#   stop_pid PID      ends PID now: TERM, then KILL if it is still there after two seconds
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

guard_pid() {
  local pid=$1 script=$$
  (
    trap '' HUP INT TERM
    while kill -0 "$script" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 0.5; done
    kill -0 "$script" 2>/dev/null || stop_pid "$pid"
  ) </dev/null >/dev/null 2>&1 &
}
