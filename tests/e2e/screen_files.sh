#!/usr/bin/env bash
# Screen files as a user meets them: a picture made into a screen file with scr2png, viewed in
# VELDRIX with redirected input, and a view of a missing file, which says so on standard error.
# usage: screenfile_e2e.sh VELDRIX SCR2PNG PICTURE.png
set -euo pipefail
veldrix=$1 scr2png=$2 picture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$scr2png" --to-scr "$picture" pic.scr
[ "$(stat -c %s pic.scr)" -ge 32768 ] || fail "pic.scr is shorter than a page"
"$scr2png" pic.scr back.png
"$scr2png" --to-scr back.png again.scr
cmp -s pic.scr again.scr || fail "a picture converted there and back changed"
if "$scr2png" --to-scr missing.png x.scr 2>err.txt; then fail "scr2png took a missing picture"; fi
grep -q "cannot open missing.png" err.txt || fail "scr2png did not name the missing picture"

# Both views at once: each waits four seconds at the title.
printf 'Vpic.scr\n Q' | "$veldrix" >out1.txt 2>err1.txt & view=$!
printf 'Vmissing.scr\n Q' | "$veldrix" >out2.txt 2>err2.txt & missing=$!
wait $view || fail "viewing a screen file ended with status $?"
wait $missing || fail "viewing a missing file ended with status $?"
[ ! -s err1.txt ] || fail "viewing a screen file said: $(cat err1.txt)"
[ "$(cat err2.txt)" = 'veldrix: cannot open "missing.scr": No such file or directory' ] ||
  fail "viewing a missing file said: $(cat err2.txt)"
echo "screen files: ok"
