# Sourced by the window's end-to-end scripts, after process_guard.sh: a display of the script's own
# and VELDRIX in a window on it. The script sets `work` and `veldrix` and defines `fail`.

# Starts Xvfb on the first free display number and points DISPLAY at it.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  guard_pid "$xvfb_pid"
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
}

# Starts VELDRIX in its window, in $work, with the settings given (NAME=VALUE ...), and focuses the
# window, whose id is left in `wid`.
start_veldrix() {
  (cd "$work" && exec env VELDRIX_DISPLAY=window "$@" "$veldrix" </dev/null >"$work/stdout" 2>"$work/stderr") &
  veldrix_pid=$!
  guard_pid "$veldrix_pid"
  wid=$(timeout 10 xdotool search --sync --name '^VELDRIX') || fail "no window appeared"
  wid=${wid%%$'\n'*}
  xdotool windowfocus --sync "$wid"
}
