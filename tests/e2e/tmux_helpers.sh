# Shared by the tmux end-to-end tests: a private tmux server and ways to read its pane "e2e".
# The sourcing script sets $sock first.
tm() { tmux -L "$sock" "$@"; }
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
