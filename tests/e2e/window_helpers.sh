# Sourced by the window's end-to-end scripts, after process_guard.sh: a display of the script's own
# and VELDRIX in a window on it. The script sets `work` and `veldrix` and defines `fail`.

. "$(dirname "${BASH_SOURCE[0]}")/xvfb_helpers.sh"

# Starts Xvfb on a free display number of its own and points DISPLAY at it.
start_xvfb() {
  start_private_xvfb "$work" 1600x1200x24 || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
  guard_pid "$xvfb_pid"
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
