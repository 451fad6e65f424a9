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

# Waits until the pane shows the text, for at most $2 seconds.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    tm capture-pane -p -t e2e | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
# The text of row $1 (0-based), columns $2.. for $3 characters.
cell_text() { tm capture-pane -p -t e2e | sed -n "$(($1 + 1))p" | cut -c"$(($2 + 1))-$(($2 + $3))"; }
# Waits until the pane's cursor stands at "x,y" (0-based), for at most 5 seconds.
wait_cursor() {
  local deadline=$((SECONDS + 5))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(tm display -p -t e2e '#{cursor_x},#{cursor_y}')" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
