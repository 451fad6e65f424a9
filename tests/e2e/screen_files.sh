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
grep -qF 'cannot open "missing.png"' err.txt || fail "scr2png did not name the missing picture"
"$scr2png" $'a\e[2Jb.scr' x.png 2>err.txt && fail "scr2png took a missing screen file"
grep -qF 'cannot open "a\x1B[2Jb.scr":' err.txt || fail "a control character in a name reached the terminal: $(cat -v err.txt)"

# 16-bit interlaced pictures (grey, grey with alpha, RGB) give the same screen file as the original.
if command -v convert >/dev/null; then
  for kind in Gray:0 Gray:4 sRGB:2; do  # colour space, PNG colour type
    convert "$picture" -colorspace "${kind%:*}" -depth 16 -define png:bit-depth=16 \
      -define png:color-type="${kind#*:}" -interlace PNG "deep-$kind.png"
    "$scr2png" --to-scr "deep-$kind.png" "deep-$kind.scr"
    cmp -s pic.scr "deep-$kind.scr" || fail "a 16-bit interlaced picture ($kind) gave another screen file"
  done
fi

# A FIFO that no program writes to or reads from: a clear failure in bounded time, not a hang.
mkfifo fifo
start=$SECONDS
status=0
timeout 30 "$scr2png" --to-scr fifo x.scr 2>err.txt || status=$?
[ $status -eq 1 ] || fail "reading a FIFO with no writer: status $status"
grep -qx "scr2png: cannot read \"fifo\": no program wrote to the FIFO within 5 seconds" err.txt || fail "FIFO: $(cat err.txt)"
[ $((SECONDS - start)) -lt 20 ] || fail "reading a FIFO with no writer took $((SECONDS - start)) s"
timeout 30 "$scr2png" pic.scr fifo 2>err.txt && fail "writing a FIFO with no reader succeeded"
grep -qx "scr2png: cannot create \"fifo\": it is a FIFO that no program is reading" err.txt || fail "FIFO: $(cat err.txt)"
rm fifo

# Past a file size limit: one message, the old file whole, no partial file left anywhere.
cp pic.scr old.scr
(ulimit -f 16 && "$scr2png" --to-scr "$picture" old.scr) 2>err.txt && fail "a write past the size limit succeeded"
grep -qx "scr2png: cannot write \"old.scr\": File too large (the old file is kept)" err.txt || fail "size limit: $(cat err.txt)"
cmp -s pic.scr old.scr || fail "a failed conversion damaged the old file"
(ulimit -f 16 && "$scr2png" --to-scr "$picture" new.scr) 2>err.txt && fail "a write past the size limit succeeded"
grep -qx "scr2png: cannot write \"new.scr\": File too large" err.txt || fail "size limit: $(cat err.txt)"
leftover=$(ls -A | grep -v -x -e pic.scr -e back.png -e again.scr -e old.scr -e err.txt -e 'deep-.*' || true)
[ -z "$leftover" ] || fail "left behind: $leftover"

# Both views at once: each waits four seconds at the title.
printf 'Vpic.scr\n Q' | "$veldrix" >out1.txt 2>err1.txt & view=$!
printf 'Vmissing.scr\n Q' | "$veldrix" >out2.txt 2>err2.txt & missing=$!
wait $view || fail "viewing a screen file ended with status $?"
wait $missing || fail "viewing a missing file ended with status $?"
[ ! -s err1.txt ] || fail "viewing a screen file said: $(cat err1.txt)"
[ "$(cat err2.txt)" = 'veldrix: cannot open "missing.scr": No such file or directory' ] ||
  fail "viewing a missing file said: $(cat err2.txt)"
echo "screen files: ok"
