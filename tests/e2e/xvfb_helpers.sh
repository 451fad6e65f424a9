# Sourced by the scripts that need an X display of their own (the window's tests, DOSBox's).
#   start_private_xvfb WORK SCREEN   starts Xvfb (screen SCREEN, 1600x1200x24 say) on a free display
#                                    number, its log in WORK/xvfb.log; sets xvfb_pid and exports
#                                    DISPLAY; fails (1) when no server could be started.
# Two Xvfb started at the same moment with -displayfd can both settle on one number (each takes the
# socket the other made), and the loser's clients then reach no server. So starts are taken one at a
# time, under a lock that every test of every build on this machine shares, and a server that says
# its number but takes no connection is ended and started again. The server does not reset when its
# last client leaves (-noreset): a test's clients come and go one after another (xdotool, import, a
# program that opens the display, closes it and opens it again), and a connection made while the
# server resets is refused, for seconds on a loaded machine.
start_private_xvfb() {
  local work=$1 screen=$2 attempt lock i reached
  for attempt in 1 2 3; do
    exec {lock}>"${TMPDIR:-/tmp}/veldrix-e2e-xvfb.lock"
    flock "$lock"
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" {lock}>&- &
    xvfb_pid=$!
    for ((i = 0; i < 200; i++)); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    reached=""
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -1 "$work/display")"
      if command -v xdotool >/dev/null; then
        for ((i = 0; i < 50; i++)); do
          xdotool getmouselocation >/dev/null 2>&1 && { reached=yes; break; }
          kill -0 "$xvfb_pid" 2>/dev/null || break
          sleep 0.1
        done
      else
        reached=yes  # nothing here to knock with; the test finds out
      fi
    fi
    exec {lock}>&-
    [ -n "$reached" ] && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}
