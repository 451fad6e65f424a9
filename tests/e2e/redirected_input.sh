#!/usr/bin/env bash
# VELDRIX fed by redirected input ends cleanly, with status 0, when its input ends.
set -u
veldrix=$1
fail() { echo "FAIL: $*"; exit 1; }

out=$(printf 'xq' | timeout 20 "$veldrix" 2>&1); status=$?
[ $status -eq 0 ] || fail "printf 'xq' | veldrix exited $status"
[ -z "$out" ] || fail "unexpected output: $out"

timeout 20 "$veldrix" < /dev/null; status=$?
[ $status -eq 0 ] || fail "veldrix < /dev/null exited $status"

# The input ends in the middle of the menu loop: the program ends there too.
printf 'xyz' | timeout 20 "$veldrix"; status=$?
[ $status -eq 0 ] || fail "input ending at the menu: exited $status"

timeout 5 "$veldrix" --help > /dev/null || fail "--help failed"
timeout 5 "$veldrix" extra > /dev/null 2>&1 && fail "an argument was accepted"
VELDRIX_DISPLAY=bogus timeout 5 "$veldrix" < /dev/null 2>/dev/null && fail "a bad VELDRIX_DISPLAY was accepted"
echo "redirected input: ok"
