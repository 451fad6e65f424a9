#!/usr/bin/env bash
# VELDRIX fed by redirected input ends cleanly, with status 0, when its input ends.
set -u
veldrix=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }

out=$(printf 'xq' | timeout 20 "$veldrix" 2>&1); status=$?
[ $status -eq 0 ] || fail "printf 'xq' | veldrix exited $status"
[ -z "$out" ] || fail "unexpected output: $out"

timeout 20 "$veldrix" < /dev/null; status=$?
[ $status -eq 0 ] || fail "veldrix < /dev/null exited $status"

# The input ends in the middle of the menu loop: the program ends there too.
printf 'xyz' | timeout 20 "$veldrix"; status=$?
[ $status -eq 0 ] || fail "input ending at the menu: exited $status"

# A failed view is told on standard error when it happens, while the input is still open, and once.
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/keys"
(cd "$work" && timeout 30 "$veldrix" <keys >/dev/null 2>err) &
pid=$!
exec 3>"$work/keys"
printf 'Vmissing.scr\n ' >&3
line='veldrix: cannot open "missing.scr": No such file or directory'
for _ in $(seq 150); do
  grep -qxF "$line" "$work/err" 2>/dev/null && break
  sleep 0.1
done
grep -qxF "$line" "$work/err" || fail "the failed view was not told while running: '$(cat "$work/err")'"
printf 'Q' >&3
exec 3>&-
wait $pid; status=$?
pid=  # reaped: its number may be another process's by the end, which the trap must not signal
[ $status -eq 0 ] || fail "the run with a failed view exited $status"
[ "$(cat "$work/err")" = "$line" ] || fail "standard error at the end: '$(cat "$work/err")'"

# A file name cut to 13 characters: the screen's notice is told once on standard error, and the
# picture is saved under the name used.
(cd "$work" && printf 'M1\n4\n1\n-2\n1.25\n-1.25\nYaverylongfilename.scr\n Q' | timeout 60 "$veldrix" >/dev/null 2>err)
status=$?
[ $status -eq 0 ] || fail "the run with a long name exited $status"
[ "$(cat "$work/err")" = 'veldrix: file name cut to 13 characters: "averylongfile"' ] ||
  fail "the cut name was told as: '$(cat "$work/err")'"
[ -s "$work/averylongfile" ] || fail "the picture was not saved as averylongfile: $(ls "$work")"

timeout 5 "$veldrix" --help > /dev/null || fail "--help failed"
timeout 5 "$veldrix" extra > /dev/null 2>&1 && fail "an argument was accepted"
VELDRIX_DISPLAY=bogus timeout 5 "$veldrix" < /dev/null 2>/dev/null && fail "a bad VELDRIX_DISPLAY was accepted"
echo "redirected input: ok"
