#!/usr/bin/env bash
# veldrix-render as a user runs it, against the real VELDRIX where the two must agree.
# usage: render.sh VELDRIX_RENDER VELDRIX CASE [SCR2PNG]
#   CASE: screen-files | pictures | agree (needs SCR2PNG) | zoom | errors | outputs | stop | progress
set -u
render=$(realpath "$1")
veldrix=$(realpath "$2")
work=$(mktemp -d)
sock=veldrix-render-$$
test_case=$3
# Run at exit, also from inside fail, where the positional parameters are no longer the script's.
cleanup() {
  [ "$test_case" = progress ] && tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A deep zoom in the seahorse valley, 1e-5 wide, with the screen's proportions.
deep='-0.743637979 -0.743647993 0.131827921 0.131823093'

case "$3" in
  screen-files)
    # Each window typed into VELDRIX, which saves its picture, and given to veldrix-render: the same
    # file, byte for byte. The VELDRIX runs sit through their pauses side by side.
    cases=(
      "mandelbrot 21 4 1 -2 1.25 -1.25"
      "julia 30 4 2 -2 1.5 -1.5 -1 0"
      "mandelbrot 25 4 -2 1 -1.25e0 1.25"
      "mandelbrot 500 4 $deep"
      "mandelbrot 0 4 1 -2 1.25 -1.25"
      "mandelbrot 65557 -65532 .5 -1.5 1 -1"
    )
    for i in "${!cases[@]}"; do
      read -r kind values <<<"${cases[$i]}"
      key=M
      [ "$kind" = julia ] && key=J
      mkdir "$i"
      (cd "$i" && printf '%s%s\nYout.scr\n Q' "$key" "$(tr ' ' '\n' <<<"$values")" |
        "$veldrix" >/dev/null 2>err; echo $? >status) &
    done
    for i in "${!cases[@]}"; do
      # shellcheck disable=SC2086
      VELDRIX_THREADS=$((i % 3)) "$render" ${cases[$i]} --scr "$i/render.scr" --quiet 2>"$i/render.err" ||
        fail "${cases[$i]}: veldrix-render ended with status $?: $(cat "$i/render.err")"
      [ -s "$i/render.err" ] && fail "${cases[$i]}: --quiet still said: $(cat "$i/render.err")"
    done
    wait
    for i in "${!cases[@]}"; do
      [ "$(cat "$i/status")" -eq 0 ] || fail "${cases[$i]}: VELDRIX ended with status $(cat "$i/status")"
      [ -f "$i/out.scr" ] || fail "${cases[$i]}: VELDRIX saved no file"
      cmp -s "$i/out.scr" "$i/render.scr" || fail "${cases[$i]}: the screen files differ"
    done
    # The dark picture keeps the tail of the text screen, 00h 07h, at the end of the page.
    [ "$(od -An -tx1 -j32766 4/render.scr | tr -d ' ')" = 0007 ] || fail "the dark page's tail is not 00 07"
    ;;

  pictures)
    # Width, height, bit depth and colour type (0 grey, 2 RGB, 3 palette) from a PNG's header.
    png_header() {
      od -An -tu1 -j16 -N10 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $9, $10 }'
    }
    # The values stored in a picture give, through --info, the command that, run in the same folder,
    # writes the same file again.
    "$render" julia 30 4 2 -2 1.5 -1.5 -1 0.1 -o "first's.png" --phosphor green --aspect 4:3 --scale 2 -q \
      --scr first.scr || fail "status $?"
    "$render" --info "first's.png" >info || fail "--info ended with status $?"
    grep -qx 'Fractal: julia' info || fail "--info shows no Fractal: $(cat info)"
    grep -qx 'Q: 0.1' info || fail "--info shows no Q: 0.1: $(cat info)"
    command=$(sed -n 's/^Command: //p' info)
    want="veldrix-render julia 30 4 2 -2 1.5 -1.5 -1 0.1 -o 'first'\"'\"'s.png' --phosphor green --aspect 4:3 --scale 2"
    [ "$command" = "$want" ] || fail "the command stored is: $command"
    mv "first's.png" first.png
    (PATH=$(dirname "$render"):$PATH && eval "$command" 2>/dev/null) || fail "the stored command: status $?"
    cmp -s first.png "first's.png" || fail "the picture written again from --info differs"
    mv first.png "first's.png"
    [ "$(png_header "first's.png")" = "1440 1080 8 2" ] || fail "the 4:3 picture at scale 2 is $(png_header "first's.png")"
    "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o dots.png -q || fail "status $?"
    [ "$(png_header dots.png)" = "720 348 1 0" ] || fail "the dots picture is $(png_header dots.png)"
    printf 'not a picture' >text.png
    "$render" --info text.png 2>err && fail "--info took a text file"
    grep -qF '"text.png": not a PNG picture' err || fail "--info said: $(cat err)"
    # A file that is not a plain file is written straight through, never replaced.
    "$render" mandelbrot 21 4 1 -2 1.25 -1.25 --scr /dev/null -q || fail "--scr /dev/null: status $?"
    [ -c /dev/null ] || fail "/dev/null is no longer a device"
    ;;

  agree)
    # veldrix-render's PNG and scr2png's picture of its screen file: the same pixels in every shape
    # and colour, so the 4:3 pictures of the two tools (and the window's) cannot drift apart.
    scr2png=$(realpath "$4")
    command -v compare >/dev/null || { echo "skipped: ImageMagick's compare is not installed"; exit 77; }
    "$render" julia 30 4 2 -2 1.5 -1.5 -1 0.1 --scr pic.scr -q || fail "status $?"
    for colour in "" green amber white; do
      for aspect in dots 4:3; do
        render_options=(--aspect "$aspect") scr2png_options=()
        [ -n "$colour" ] && render_options+=(--phosphor "$colour") && scr2png_options+=(--colour "$colour")
        [ "$aspect" = 4:3 ] && scr2png_options+=(--monitor)
        "$render" julia 30 4 2 -2 1.5 -1.5 -1 0.1 -o render.png "${render_options[@]}" -q || fail "status $?"
        "$scr2png" "${scr2png_options[@]}" pic.scr scr2png.png || fail "scr2png ended with status $?"
        differ=$(compare -metric AE render.png scr2png.png null: 2>&1) || true
        [ "$differ" = 0 ] || fail "${colour:-black and white}, $aspect: $differ pixels differ"
      done
    done
    ;;

  zoom)
    "$render" mandelbrot 50 4 1 -2 1.25 -1.25 --zoom-to -0.7 -0.8 0.15 0.1 --frames 3 \
      -o 'frame-%04d.png' --scr 'frame-%04d.scr' 2>summary || fail "status $?: $(cat summary)"
    [ "$(ls frame-*.png | tr '\n' ' ')" = "frame-0001.png frame-0002.png frame-0003.png " ] ||
      fail "the frames are: $(ls)"
    [ "$(wc -l <summary)" -eq 3 ] || fail "not one summary line per frame: $(cat summary)"
    grep -q '^frame 2 of 3 frame-0002.png: 720 columns' summary || fail "summary: $(cat summary)"
    "$render" mandelbrot 50 4 1 -2 1.25 -1.25 --scr first.scr -q
    "$render" mandelbrot 50 4 -0.7 -0.8 0.15 0.1 --scr last.scr -q
    cmp -s first.scr frame-0001.scr || fail "the first frame is not the first window"
    cmp -s last.scr frame-0003.scr || fail "the last frame is not the second window"
    "$render" --info frame-0002.png >info
    grep -qx 'Frame: 2 of 3' info || fail "the middle frame's chunks: $(cat info)"
    # Its window, as the frame's values give it.
    value() { sed -n "s/^$1: //p" info; }
    "$render" mandelbrot 50 4 "$(value Pmax)" "$(value Pmin)" "$(value Qmax)" "$(value Qmin)" --scr middle.scr -q ||
      fail "the middle frame's values: status $?"
    cmp -s middle.scr frame-0002.scr || fail "the middle frame differs from a render of its window"
    cmp -s first.scr middle.scr && fail "the middle frame is the first"
    # The series' command, which writes this frame again.
    command=$(sed -n 's/^Command: //p' info)
    mkdir again && cp frame-0002.png again/
    (cd again && PATH=$(dirname "$render"):$PATH && eval "$command" 2>/dev/null) || fail "the stored command: status $?"
    cmp -s frame-0002.png again/frame-0002.png || fail "the series' command did not write frame 2 again: $command"
    ;;

  errors)
    expect_usage() {  # expect_usage TEXT ARGS...: status 2, the text on the first line, usage after
      local text=$1
      shift
      "$render" "$@" >out 2>err
      local status=$?
      [ "$status" -eq 2 ] || fail "$*: status $status, not 2"
      head -1 err | grep -qF -- "$text" || fail "$*: said '$(head -1 err)', not '$text'"
      grep -q '^usage: veldrix-render' err || fail "$*: no usage on standard error"
      [ -s out ] && fail "$*: wrote to standard output"
    }
    expect_usage 'PMIN "-2,5" is not a real number' mandelbrot 21 4 1 -2,5 1.25 -1.25 -o a.png
    expect_usage 'LIMIT "lots" is not an integer' julia lots 4 2 -2 1.5 -1.5 -1 0 -o a.png
    expect_usage 'unknown option "--colour"' mandelbrot 21 4 1 -2 1.25 -1.25 -o a.png --colour green
    expect_usage 'has a % that is not' mandelbrot 21 4 1 -2 1.25 -1.25 -o '%s%n.png' --zoom-to 1 0 1 0 --frames 2
    expect_usage 'nothing to write' mandelbrot 21 4 1 -2 1.25 -1.25
    "$render" --version >out 2>err || fail "--version: status $?"
    [ "$(wc -l <out)" -eq 1 ] && grep -q '^veldrix-render [0-9]' out || fail "--version said: $(cat out)"
    "$render" --help >out 2>err || fail "--help: status $?"
    grep -q '^usage: veldrix-render' out || fail "--help said: $(cat out)"
    VELDRIX_THREADS=lots "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o a.png 2>err
    [ $? -eq 2 ] || fail "a bad VELDRIX_THREADS was taken"
    grep -qx 'veldrix-render: VELDRIX_THREADS=lots is not a number of threads from 0 to 256' err ||
      fail "a bad VELDRIX_THREADS: $(cat err)"
    VELDRIX_KERNEL=fast "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o a.png 2>err
    [ $? -eq 2 ] || fail "a bad VELDRIX_KERNEL was taken"
    grep -qx 'veldrix-render: VELDRIX_KERNEL=fast is not one of: simd, portable, x87, model' err ||
      fail "a bad VELDRIX_KERNEL: $(cat err)"
    # Every kernel draws the same picture.
    for kernel in simd portable x87 model; do
      VELDRIX_KERNEL=$kernel "$render" mandelbrot 300 4 -0.7436 -0.7437 0.1319 0.1318 --scr "k-$kernel.scr" --quiet ||
        fail "VELDRIX_KERNEL=$kernel: status $?"
    done
    for kernel in portable x87 model; do
      cmp -s k-simd.scr "k-$kernel.scr" || fail "the kernels simd and $kernel drew different pictures"
    done
    # An arithmetic exception: VELDRIX's message with a line end, status 3, no file at all.
    mkdir exception && cd exception
    "$render" mandelbrot 1 4 1 -2e19 1.25 -1.25 -o x.png --scr x.scr 2>../err
    status=$?
    cd ..
    [ "$status" -eq 3 ] || fail "the overflow ended with status $status, not 3"
    printf 'Floating point error: Overflow.\n' >want
    cmp -s err want || fail "the overflow said '$(cat err)'"
    [ -z "$(ls -A exception)" ] || fail "the overflow left files: $(ls -A exception)"
    # With no iteration at all, forming the points still raises: the same end on every kernel, one pixel
    # at a time or on threads.
    for kernel in simd portable x87 model; do
      for threads in 0 1 4; do
        for window in "0 4 3.4028e38 3.0e38 1 -1:Overflow." "9 -5 3.4028e38 3.0e38 1 -1:Overflow." \
          "0 4 1e39 -2 1.25 -1.25:Domain."; do
          # shellcheck disable=SC2086
          VELDRIX_KERNEL=$kernel VELDRIX_THREADS=$threads "$render" mandelbrot ${window%:*} --scr exception/x.scr \
            2>err
          status=$?
          how="mandelbrot ${window%:*}, VELDRIX_KERNEL=$kernel VELDRIX_THREADS=$threads"
          [ "$status" -eq 3 ] || fail "$how: status $status, not 3"
          printf 'Floating point error: %s\n' "${window#*:}" >want
          cmp -s err want || fail "$how said '$(cat err)'"
          [ -z "$(ls -A exception)" ] || fail "$how left files: $(ls -A exception)"
        done
      done
    done
    "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o missing/a.png 2>err
    [ $? -eq 1 ] || fail "an output in a missing folder was taken"
    grep -qF 'cannot create "missing/a.png"' err || fail "an output in a missing folder: $(cat err)"
    ;;

  outputs)
    draw=(mandelbrot 21 4 1 -2 1.25 -1.25 --aspect 4:3 -q)
    # Past a file size limit: told with the reason, the old file kept, nothing left beside it.
    printf 'old' >old.png
    (ulimit -f 16 && "$render" "${draw[@]}" -o old.png) 2>err
    status=$?
    [ $status -eq 1 ] || fail "past the size limit: status $status"
    grep -qx 'veldrix-render: cannot write "old.png": File too large (the old file is kept)' err ||
      fail "past the size limit: $(cat err)"
    [ "$(cat old.png)" = old ] || fail "a failed picture changed the old one"
    (ulimit -f 16 && "$render" "${draw[@]}" -o new.png) 2>err
    grep -qx 'veldrix-render: cannot write "new.png": File too large' err || fail "a new file past the limit: $(cat err)"
    [ "$(ls -A | sort | tr '\n' ' ')" = "err old.png " ] || fail "files left: $(ls -A)"
    # A FIFO that no program reads: refused at once, not waited on for good.
    mkfifo fifo
    timeout 30 "$render" "${draw[@]}" -o fifo 2>err
    status=$?
    [ $status -eq 1 ] || fail "a FIFO with no reader: status $status"
    grep -qx 'veldrix-render: cannot create "fifo": it is a FIFO that no program is reading' err ||
      fail "a FIFO with no reader: $(cat err)"
    # --info of a FIFO no program writes to gives up with one line instead of waiting for good; one
    # that a program writes a picture to is read as a file is.
    timeout 30 "$render" --info fifo >out 2>err
    status=$?
    [ $status -eq 1 ] || fail "--info of a FIFO with no writer: status $status"
    grep -qx 'veldrix-render: cannot read "fifo": no program wrote to the FIFO within 5 seconds' err &&
      [ "$(wc -l <err)" -eq 1 ] || fail "--info of a FIFO with no writer: $(cat err)"
    "$render" "${draw[@]}" -o fifo.png || fail "a picture for the FIFO: status $?"
    cat fifo.png >fifo &
    timeout 30 "$render" --info fifo >out 2>err || fail "--info of a FIFO with a writer: status $?, $(cat err)"
    wait
    grep -qx 'Fractal: mandelbrot' out || fail "--info of a FIFO with a writer: $(cat out)"
    # A link to a file not there yet makes that file and stays a link.
    ln -s made.png link.png
    "$render" "${draw[@]}" -o link.png || fail "a dangling link: status $?"
    [ -L link.png ] && [ -s made.png ] || fail "a dangling link: $(ls -l)"
    # One file named twice would be written over itself.
    "$render" "${draw[@]}" -o same --scr same 2>err
    [ $? -eq 2 ] || fail "the same file twice was taken"
    grep -q 'name the same file, "same"' err || fail "the same file twice: $(head -1 err)"
    [ -e same ] && fail "the same file twice was written"
    # Names, arguments and a picture's text reach the terminal with their control characters escaped.
    "$render" "${draw[@]}" -o $'a\e[2Jb/x.png' 2>err
    grep -qF 'veldrix-render: cannot create "a\x1B[2Jb/x.png": No such file or directory' err || fail "$(cat -v err)"
    "$render" mandelbrot $'2\e]0;t\a1' 4 1 -2 1.25 -1.25 -o x.png 2>err
    grep -qF 'LIMIT "2\x1B]0;t\x071" is not an integer' err || fail "$(cat -v err)"
    if command -v convert >/dev/null; then
      convert -size 4x4 xc:black -set Fractal $'julia\e]0;title\a' -set Comment $'a\e[2Jb' crafted.png
      "$render" --info crafted.png >out
      grep -qxF 'Fractal: julia\x1B]0;title\x07' out && grep -qxF 'Comment: a\x1B[2Jb' out ||
        fail "--info showed: $(cat -v out)"
    fi
    ;;

  stop)
    # Ended by SIGTERM while it draws: no file under the name and no file beside it; an older
    # picture of that name stays as it was.
    printf 'old' >deep.scr
    VELDRIX_THREADS=0 VELDRIX_KERNEL=x87 "$render" mandelbrot 32767 4 $deep --scr deep.scr -o deep.png 2>err &
    pid=$!
    sleep 1
    kill -TERM $pid
    wait $pid
    status=$?
    [ "$status" -eq 143 ] || fail "stopped with status $status, not 143"
    grep -qx 'veldrix-render: stopped after [0-9]* of 720 columns; "deep.png" and "deep.scr" not written' err ||
      fail "stopping said: $(cat err)"
    [ "$(ls -A | sort | tr '\n' ' ')" = "deep.scr err " ] || fail "files left: $(ls -A)"
    [ "$(cat deep.scr)" = old ] || fail "the older deep.scr was changed"
    # In a series, the frames still to come are not written either.
    VELDRIX_THREADS=0 VELDRIX_KERNEL=x87 "$render" mandelbrot 32767 4 $deep --zoom-to $deep --frames 3 \
      -o 'z %d.png' 2>err &
    pid=$!
    sleep 1
    kill -TERM $pid
    wait $pid
    grep -qx 'veldrix-render: stopped in frame 1 of 3 after [0-9]* of 720 columns; "z 1.png" not written, nor the frames after it' err ||
      fail "stopping a series said: $(cat err)"
    # A signal while the files are written after the last column (strace sends it as a file is
    # synced, or as one takes its name): the files renamed by then are whole, the others keep their
    # old contents, nothing is left beside them, and the run ends by the signal.
    if command -v strace >/dev/null; then
      mkdir new  # the files whole, written under the same names (the picture keeps its -o)
      (cd new && "$render" mandelbrot 21 4 1 -2 1.25 -1.25 --scr s.scr -o s.png -q) || fail "status $?"
      for way in SIGTERM:fsync:1 SIGINT:rename:1 SIGHUP:rename:2; do
        IFS=: read -r sig call when <<<"$way"
        printf old >s.scr
        printf old >s.png
        env --default-signal="$sig" strace -f -qq -o /dev/null -e trace=fsync,rename,renameat,renameat2 \
          -e inject="$([ "$call" = fsync ] && echo fsync || echo rename,renameat,renameat2)":signal="$sig":when="$when" \
          "$render" mandelbrot 21 4 1 -2 1.25 -1.25 --scr s.scr -o s.png 2>err
        status=$?
        [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "$sig at $call $when: status $status: $(cat err)"
        case $call$when in
          fsync1) written="" want='veldrix-render: stopped; "s.png" and "s.scr" not written' ;;
          rename1) written=s.scr want='veldrix-render: stopped; "s.scr" written, "s.png" not written' ;;
          rename2) written="s.scr s.png" want='veldrix-render: stopped; "s.png" and "s.scr" written' ;;
        esac
        for f in s.scr s.png; do
          if [[ " $written " == *" $f "* ]]; then
            cmp -s "$f" "new/$f" || fail "$sig at $call $when: $f is not the new file whole"
          else
            [ "$(cat "$f")" = old ] || fail "$sig at $call $when: $f was replaced"
          fi
        done
        [ "$(cat err)" = "$want" ] || fail "$sig at $call $when said: $(cat err)"
        [ "$(ls -A | sort | tr '\n' ' ')" = "deep.scr err new s.png s.scr " ] || fail "$sig: files left: $(ls -A)"
      done
      rm -r new s.png s.scr
    fi
    # Stopped by SIGTSTP (Ctrl-Z) for four seconds in the middle of its drawing, which takes about
    # one: the time it tells leaves the stop out.
    # The drawing runs as a job of its own (set -m): the kernel discards SIGTSTP sent to a process
    # group with no parent outside it in the session, as the test's own group is when whatever
    # started the tests has gone (a runner that detached them).
    started=$(date +%s%N)
    set -m
    VELDRIX_THREADS=0 VELDRIX_KERNEL=x87 "$render" mandelbrot 1000 4 -0.7 -0.8 0.2 0.1 --scr tstp.scr 2>err &
    pid=$!
    set +m
    sleep 0.3
    kill -TSTP $pid
    for _ in $(seq 100); do [ "$(awk '{ print $3 }' "/proc/$pid/stat")" = T ] && break; sleep 0.05; done
    [ "$(awk '{ print $3 }' "/proc/$pid/stat")" = T ] || fail "SIGTSTP did not stop veldrix-render"
    sleep 4
    kill -CONT $pid
    wait $pid || fail "stopped and continued: status $?: $(cat err)"
    wall_ms=$((($(date +%s%N) - started) / 1000000))
    told_ms=$(sed -n 's/.* iterations in \([0-9]*\)\.\([0-9]*\) s .*/\1\20/p' err)
    [ -n "$told_ms" ] && [ "$told_ms" -lt $((wall_ms - 3500)) ] || fail "the time stopped is counted: $(cat err) (${wall_ms} ms in all)"
    rm tstp.scr
    # Standard error a file: one summary line, no bar.
    "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o a.png 2>err || fail "status $?"
    [ "$(wc -l <err)" -eq 1 ] || fail "not one line: $(cat -A err)"
    grep -q $'\r' err && fail "a progress bar in a file: $(cat -A err)"
    grep -q '^a.png: 720 columns, [0-9,]* iterations in [0-9.]* s' err || fail "the summary: $(cat err)"
    ;;

  progress)
    # On a terminal: the bar with percentage, speed and time left while it draws; Ctrl-C stops it
    # and keeps no file.
    command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
    tm() { tmux -L "$sock" -f /dev/null "$@"; }
    # The pane's shell keeps going when Ctrl-C has ended the program (by SIGINT, as it should).
    cat >run.sh <<SH
cd "$work"
trap : INT
VELDRIX_THREADS=0 VELDRIX_KERNEL=x87 "$render" mandelbrot 32767 4 $deep --scr deep.scr
echo "status \$?" >status
"$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o quick.png
echo "status \$?" >status2
exec sleep 600
SH
    tm new-session -d -s e2e -x 150 -y 20 "bash $work/run.sh"
    seen=
    for ((i = 0; i < 150; i++)); do
      if tm capture-pane -p -t e2e | grep -Eq '\] +[0-9]+%  [0-9.]+ [kMG]? ?iterations/s  [0-9]+ (s|min [0-9]+ s) left'; then
        seen=1
        break
      fi
      sleep 0.1
    done
    [ -n "$seen" ] || fail "no progress bar: $(tm capture-pane -p -t e2e)"
    # The time left moves on while the drawing goes: within a few seconds it shows another figure.
    left() { tm capture-pane -p -t e2e | grep -Eo '[0-9]+ (s|min [0-9]+ s) left' | tail -n 1; }
    first=$(left) moved=
    for ((i = 0; i < 50; i++)); do
      sleep 0.1
      [ "$(left)" != "$first" ] && { moved=1; break; }
    done
    [ -n "$moved" ] || fail "the time left stayed at '$first' for 5 s"
    tm send-keys -t e2e C-c
    for ((i = 0; i < 100; i++)); do
      [ -s status2 ] && break
      sleep 0.1
    done
    [ "$(cat status 2>/dev/null)" = "status 130" ] || fail "Ctrl-C: $(cat status 2>/dev/null)"
    [ "$(cat status2)" = "status 0" ] || fail "the quick picture: $(cat status2)"
    [ -e deep.scr ] && fail "deep.scr was written after Ctrl-C"
    ls -A | grep -q part && fail "a part file was left: $(ls -A)"
    pane=$(tm capture-pane -p -t e2e)
    grep -q 'stopped after [0-9]* of 720 columns; "deep.scr" not written' <<<"$pane" || fail "pane: $pane"
    grep -q '^quick.png: 720 columns' <<<"$pane" || fail "no summary after the bar: $pane"
    ;;
  *)
    fail "unknown case $3"
    ;;
esac
echo "ok: $3"
