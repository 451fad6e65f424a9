# Shared by the tmux end-to-end tests: a private tmux server on a socket of this test's own, with no
# configuration read, and ways to read its pane "e2e". A script starts its first program with
# `tm new-session -d -s e2e ...` and later ones with `tm new-window -t e2e: ...` (the new window is the
# one read): the server lives until the script ends, so no new server ever races an old one's exit.
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
export LC_ALL=C.UTF-8
tmux_dir=$(mktemp -d)
sock=$tmux_dir/tmux.sock
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
tmux_cleanup() { tm kill-server 2>/dev/null; rm -rf "$tmux_dir"; }
fail() { echo "FAIL: $*"; echo "--- screen:"; tm capture-pane -p -t e2e 2>/dev/null; exit 1; }

# The pane is drawn in frames, and a frame may show a screen half written (the program thread writes
# text memory while the front-end copies it), and tmux takes in what it is sent in its own time; the
# next frame shows the rest. So every look at the pane waits until it shows the state asked for,
# never taking the first sight of one word as the whole screen.

# Runs the command given until it succeeds, for at most $1 seconds.
wait_until() {
  local deadline=$((SECONDS + $1 + 1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
# True when the pane shows the text $1 somewhere.
shows() { tm capture-pane -p -t e2e | grep -qF -- "$1"; }
# Waits until the pane shows the text, for at most $2 seconds.
wait_for() { wait_until "$2" shows "$1"; }
# True when the pane does not show the text $1 anywhere.
hides() { ! shows "$1"; }
# True when row $1 (0-based) shows the text $2 somewhere in it.
row_shows() { tm capture-pane -p -t e2e | sed -n "$(($1 + 1))p" | grep -qF -- "$2"; }
# The text of row $1 (0-based), columns $2.. for $3 characters.
cell_text() { tm capture-pane -p -t e2e | sed -n "$(($1 + 1))p" | cut -c"$(($2 + 1))-$(($2 + $3))"; }
# True when row $1, from column $2, shows the text $3.
cell_is() { [ "$(cell_text "$1" "$2" "${#3}")" = "$3" ]; }
# Waits until row $1, from column $2, shows the text $3, for at most 10 seconds.
wait_cell() { wait_until 10 cell_is "$@"; }
cursor_is() { [ "$(tm display -p -t e2e '#{cursor_x},#{cursor_y}')" = "$1" ]; }
# Waits until the pane's cursor stands at "x,y" (0-based), for at most 10 seconds.
wait_cursor() { wait_until 10 cursor_is "$1"; }
# True when row $1 (0-based) of the pane, with its attributes as escape sequences, matches the
# extended regular expression $2.
row_codes_match() { tm capture-pane -p -e -t e2e | sed -n "$(($1 + 1))p" | grep -qE -- "$2"; }
# Waits until a file exists and is not empty (written by the pane's shell), for at most $2 seconds.
wait_nonempty() { wait_until "$2" test -s "$1"; }
