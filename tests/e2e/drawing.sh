#!/usr/bin/env bash
# Runs the real VELDRIX binary with its keys on standard input, as a user's script would, and checks
# what it leaves: the saved screen file, standard error and the exit status.
# usage: drawing.sh VELDRIX CASE   (CASE: saved | overflow | dark | threads)
set -u
veldrix=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

case "$2" in
  saved)
    printf 'M21\n4\n1\n-2\n1.25\n-1.25\nYout.scr\n Q' | "$veldrix" >/dev/null 2>err
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ -s err ] && fail "unexpected standard error: $(cat err)"
    [ -f out.scr ] || fail "out.scr was not written"
    size=$(stat -c %s out.scr)
    [ "$size" -ge 32768 ] && [ "$size" -le 65536 ] || fail "out.scr has $size bytes"
    first=$(od -An -tu1 -N1 out.scr | tr -d ' ')
    [ "$first" -ge 128 ] || fail "pixel (0, 0) is not lit (first byte $first)"
    ;;
  overflow)
    printf 'M1\n4\n1\n-2e19\n1.25\n-1.25\nN' | "$veldrix" >/dev/null 2>err
    status=$?
    [ "$status" -eq 3 ] || fail "exit status $status, not 3"
    printf 'Floating point error: Overflow.' >want
    cmp -s err want || fail "standard error is '$(cat err)'"
    ;;
  dark)
    printf 'M0\n4\n1\n-2e19\n1.25\n-1.25\nYdark.scr\n Q' | "$veldrix" >/dev/null 2>err
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ -s err ] && fail "unexpected standard error: $(cat err)"
    # A page on which nothing was drawn: zeros but for the 00h 07h that the text screen left at its end.
    { head -c 32766 /dev/zero; printf '\000\007'; } >want
    cmp -s dark.scr want || fail "dark.scr is not an empty page"
    ;;
  threads)
    # One pixel at a time on the program thread, and on worker threads with each kernel: the same file.
    keys='M300\n4\n-0.7436\n-0.7437\n0.1319\n0.1318\nYout.scr\n Q'
    runs="serial threaded x87 model"
    mkdir $runs
    (cd serial && printf "$keys" | VELDRIX_THREADS=0 "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd threaded && printf "$keys" | VELDRIX_THREADS=3 "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd x87 && printf "$keys" | VELDRIX_THREADS=3 VELDRIX_KERNEL=x87 "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd model && printf "$keys" | VELDRIX_THREADS=3 VELDRIX_KERNEL=model "$veldrix" >/dev/null 2>err; echo $? >status) &
    wait
    for run in $runs; do
      [ "$(cat $run/status)" -eq 0 ] || fail "$run: exit status $(cat $run/status)"
      [ -s $run/err ] && fail "$run: unexpected standard error: $(cat $run/err)"
      [ -f $run/out.scr ] || fail "$run: out.scr was not written"
      cmp -s serial/out.scr $run/out.scr || fail "the pictures of $run and serial differ"
    done
    VELDRIX_KERNEL=fast "$veldrix" </dev/null >/dev/null 2>err
    status=$?
    [ "$status" -eq 2 ] || fail "a bad VELDRIX_KERNEL gave exit status $status, not 2"
    printf 'veldrix: VELDRIX_KERNEL=fast is not one of: simd, x87, model\n' >want
    cmp -s err want || fail "a bad VELDRIX_KERNEL gave '$(cat err)'"
    VELDRIX_THREADS=lots "$veldrix" </dev/null >/dev/null 2>err
    status=$?
    [ "$status" -eq 2 ] || fail "a bad VELDRIX_THREADS gave exit status $status, not 2"
    printf 'veldrix: VELDRIX_THREADS=lots is not a number of threads from 0 to 256\n' >want
    cmp -s err want || fail "a bad VELDRIX_THREADS gave '$(cat err)'"
    ;;
  *)
    fail "unknown case $2"
    ;;
esac
echo "ok: $2"
