#!/usr/bin/env bash
# Runs the real VELDRIX binary with its keys on standard input, as a user's script would, and checks
# what it leaves: the saved screen file, standard error and the exit status.
# usage: drawing.sh VELDRIX CASE   (CASE: saved | overflow | dark | threads | reference OTHER_VELDRIX)
set -u
veldrix=$(realpath "$1")
data=$(realpath "$(dirname "$0")/../data")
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
    # The worked example's pixels, read from the page that the file holds (each 0Dh 0Ah one 0Ah).
    perl -0777 -pe 's/\r\n/\n/g' out.scr >page
    pixel() {  # x y: 1 when lit
      local offset=$(( ($2 % 4) * 8192 + ($2 / 4) * 90 + $1 / 8 ))
      local byte; byte=$(od -An -tu1 -j "$offset" -N1 page | tr -d ' ')
      echo $(( (byte >> (7 - $1 % 8)) & 1 ))
    }
    for check in "0 0 1" "359 0 1" "359 173 1" "718 173 0"; do
      set -- $check
      [ "$(pixel "$1" "$2")" -eq "$3" ] || fail "pixel ($1, $2) is not $( [ "$3" -eq 1 ] && echo lit || echo dark)"
    done
    # And every other pixel: the picture that the exact arithmetic gives, byte for byte.
    cmp -s out.scr "$data/worked_mandelbrot_21.scr" || fail "out.scr differs from the worked Mandelbrot's picture"
    ;;
  overflow)
    # A failed view first: its line comes when it happens, the arithmetic message after it.
    printf 'Vmissing.scr\n M1\n4\n1\n-2e19\n1.25\n-1.25\nN' | "$veldrix" >/dev/null 2>err
    status=$?
    [ "$status" -eq 3 ] || fail "exit status $status, not 3"
    printf 'veldrix: cannot open "missing.scr": No such file or directory\nFloating point error: Overflow.' >want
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
    runs="serial threaded portable x87 model"
    mkdir $runs
    (cd serial && printf "$keys" | VELDRIX_THREADS=0 "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd threaded && printf "$keys" | VELDRIX_THREADS=3 "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd portable && printf "$keys" | VELDRIX_THREADS=3 VELDRIX_KERNEL=portable "$veldrix" >/dev/null 2>err; echo $? >status) &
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
    printf 'veldrix: VELDRIX_KERNEL=fast is not one of: simd, portable, x87, model\n' >want
    cmp -s err want || fail "a bad VELDRIX_KERNEL gave '$(cat err)'"
    VELDRIX_THREADS=lots "$veldrix" </dev/null >/dev/null 2>err
    status=$?
    [ "$status" -eq 2 ] || fail "a bad VELDRIX_THREADS gave exit status $status, not 2"
    printf 'veldrix: VELDRIX_THREADS=lots is not a number of threads from 0 to 256\n' >want
    cmp -s err want || fail "a bad VELDRIX_THREADS gave '$(cat err)'"
    ;;
  reference)
    # Several drawings saved by this VELDRIX and by another build's (the build machine's, for a cross
    # build run on an emulator): Mandelbrot and Julia sets, deep zooms, large moduli, the files byte
    # for byte the same.
    other=$(realpath "$3") || fail "no VELDRIX to compare with at $3"
    keys='M21\n4\n1\n-2\n1.25\n-1.25\nYa.scr\n '
    keys+='J30\n4\n2\n-2\n1.5\n-1.5\n-1\n0\nYb.scr\n '
    keys+='M300\n4\n-0.7436\n-0.7437\n0.1319\n0.1318\nYc.scr\n '
    keys+='J200\n30000\n1.5\n-1.5\n1\n-1\n0.285\n0.01\nYd.scr\n '
    keys+='M1000\n4\n-1.7490\n-1.7491\n0.00005\n-0.00005\nYe.scr\n Q'
    mkdir this other
    (cd this && printf "$keys" | "$veldrix" >/dev/null 2>err; echo $? >status) &
    (cd other && printf "$keys" | "$other" >/dev/null 2>err; echo $? >status) &
    wait
    for run in this other; do
      [ "$(cat $run/status)" -eq 0 ] || fail "$run: exit status $(cat $run/status)"
      [ -s $run/err ] && fail "$run: unexpected standard error: $(cat $run/err)"
    done
    for f in a b c d e; do
      [ -f this/$f.scr ] && [ -f other/$f.scr ] || fail "$f.scr was not written by both"
      cmp -s this/$f.scr other/$f.scr || fail "$f.scr differs from the one $other saved"
    done
    cmp -s this/a.scr "$data/worked_mandelbrot_21.scr" || fail "a.scr differs from the worked Mandelbrot's picture"
    ;;
  *)
    fail "unknown case $2"
    ;;
esac
echo "ok: $2"
