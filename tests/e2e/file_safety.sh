#!/usr/bin/env bash
# Saving and viewing where the host's files fight back, through the real binaries: an old picture in
# a folder that takes no new file, as another user would meet it; a file that says it is a regular
# file but never gives data; a signal in the middle of a save. A case that needs what it cannot get
# (root, to be another user or to mount a file system; strace) reports itself skipped (77).
# usage: file_safety.sh CASE VELDRIX SCR2PNG VELDRIX_RENDER
#   CASE: other-user | blocking-read | full-disk | signal-save
set -u
veldrix=$(realpath "$2")
scr2png=$(realpath "$3")
render=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
chmod 755 "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

# Runs a command in a mount namespace of its own. unshare makes every mount private by default,
# which it cannot do where / is no mount point (a chroot into a plain folder, as on a fresh system
# made with debootstrap): there the mounts keep their propagation, and the command's own traps
# unmount what it mounted.
in_mount_namespace() {
  if unshare -m true 2>/dev/null; then
    unshare -m "$@"
  else
    unshare -m --propagation unchanged "$@"
  fi
}

# The worked Mandelbrot, saved as NAME.
keys() { printf 'M21\n4\n1\n-2\n1.25\n-1.25\nY%s\n Q' "$1"; }

case "$1" in
  other-user)
    # A read-only folder owned by someone else holds a 40,000-byte PIC.SCR that the user may write,
    # and a file size limit of 16 KB: saving over it is refused with one line, and the old picture
    # stays whole (it used to be written in place, and cut to 16,384 bytes).
    [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null || skip "needs root and setpriv to be another user"
    as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    mkdir ro
    head -c 40000 /dev/urandom >ro/PIC.SCR
    head -c 40000 /dev/urandom >ro/PIC.PNG
    cp ro/PIC.SCR old.scr
    cp ro/PIC.PNG old.png
    head -c 32768 /dev/zero >dark.scr
    chmod 666 ro/PIC.SCR ro/PIC.PNG
    chmod 555 ro  # owned by root: nobody may not make a file in it
    keys PIC.SCR >keys.txt
    (cd ro && ulimit -f 16 && as_nobody "$veldrix" <../keys.txt) 2>err
    status=$?
    [ $status -eq 0 ] || fail "VELDRIX ended with status $status"
    grep -qx 'veldrix: cannot replace "PIC.SCR": no new file can be made beside it (Permission denied; the old file is kept)' err ||
      fail "VELDRIX said: $(cat err)"
    cmp -s ro/PIC.SCR old.scr || fail "VELDRIX's failed save left $(stat -c %s ro/PIC.SCR) bytes of the old picture"
    (cd ro && ulimit -f 16 && as_nobody "$scr2png" ../dark.scr PIC.PNG) 2>err
    [ $? -eq 1 ] || fail "scr2png over an old file it cannot replace did not fail"
    grep -qx "scr2png: cannot replace \"PIC.PNG\": no new file can be made beside it (Permission denied; the old file is kept)" err ||
      fail "scr2png said: $(cat err)"
    cmp -s ro/PIC.PNG old.png || fail "scr2png's failed conversion left $(stat -c %s ro/PIC.PNG) bytes of the old picture"
    [ "$(ls -A ro | tr '\n' ' ')" = "PIC.PNG PIC.SCR " ] || fail "left in the folder: $(ls -A ro)"
    ;;

  blocking-read)
    # A trace pipe of a tracing instance of our own is a "regular file" that gives nothing until the
    # kernel traces something, which an instance made here never does. Viewing it fails after the
    # wait a FIFO gets, with one line, instead of blocking for good; scr2png gives up likewise.
    [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null || skip "needs root and unshare to mount tracefs"
    cat >inner.sh <<SH
mkdir tracing && mount -t tracefs nodev tracing 2>/dev/null || exit 77
instance=tracing/instances/veldrix-test-\$\$
mkdir \$instance || exit 77
trap 'cd "$work" && rmdir \$instance; umount tracing' EXIT
cd \$instance && [ -f trace_pipe ] || exit 77
printf 'Vtrace_pipe\n Q' | timeout 60 "$veldrix" >/dev/null 2>"$work/veldrix.err"
echo \$? >"$work/veldrix.status"
timeout 60 "$scr2png" trace_pipe "$work/x.png" 2>"$work/scr2png.err"
echo \$? >"$work/scr2png.status"
SH
    in_mount_namespace bash inner.sh
    status=$?
    [ $status -eq 77 ] && skip "tracefs cannot be mounted here"
    [ $status -eq 0 ] || fail "the tracing set-up failed with status $status"
    [ "$(cat veldrix.status)" = 0 ] || fail "VELDRIX viewing a file that never gives data: status $(cat veldrix.status)"
    [ "$(cat veldrix.err)" = 'veldrix: cannot read "trace_pipe": no data came within 2 seconds (0 bytes read)' ] ||
      fail "VELDRIX said: $(cat veldrix.err)"
    [ "$(cat scr2png.status)" = 1 ] || fail "scr2png reading a file that never gives data: status $(cat scr2png.status)"
    [ "$(cat scr2png.err)" = 'scr2png: cannot read "trace_pipe": no data came within 5 seconds' ] ||
      fail "scr2png said: $(cat scr2png.err)"
    ;;

  full-disk)
    # A file system with no room left: each program says why and that the old file is kept, keeps
    # it whole and leaves nothing beside it.
    [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null || skip "needs root and unshare to mount a small tmpfs"
    head -c 32768 /dev/zero >dark.scr
    keys OLD.SCR >keys.txt
    cat >inner.sh <<SH
mkdir full && mount -t tmpfs -o size=64k tmpfs full 2>/dev/null || exit 77
trap 'cd "$work" && umount full' EXIT
cd full
printf old >OLD.SCR && printf old >old.png && printf old >render.png
head -c 1M /dev/zero >filler 2>/dev/null
"$veldrix" <"$work/keys.txt" 2>"$work/veldrix.err"
"$scr2png" "$work/dark.scr" old.png 2>"$work/scr2png.err"
"$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o render.png -q 2>"$work/render.err"
cat OLD.SCR old.png render.png >"$work/kept"
LC_ALL=C ls -A >"$work/left"
SH
    in_mount_namespace bash inner.sh
    status=$?
    [ $status -eq 77 ] && skip "a tmpfs cannot be mounted here"
    [ "$(cat veldrix.err)" = 'veldrix: cannot write "OLD.SCR": No space left on device (after 0 bytes; the old file is kept)' ] ||
      fail "VELDRIX said: $(cat veldrix.err)"
    [ "$(cat scr2png.err)" = 'scr2png: cannot write "old.png": No space left on device (the old file is kept)' ] ||
      fail "scr2png said: $(cat scr2png.err)"
    [ "$(cat render.err)" = 'veldrix-render: cannot write "render.png": No space left on device (the old file is kept)' ] ||
      fail "veldrix-render said: $(cat render.err)"
    [ "$(cat kept)" = oldoldold ] || fail "an old file was changed: $(cat kept)"
    [ "$(cat left | tr '\n' ' ')" = "OLD.SCR filler old.png render.png " ] || fail "left behind: $(cat left)"
    ;;

  signal-save)
    # A signal that ends a program while it saves over an old picture leaves the old picture as it
    # was and no temporary file beside it. strace sends the signal as the new file is synced, just
    # before it would take the old one's place: SIGTERM and SIGINT (which redirected input leaves
    # to the shell) to VELDRIX, SIGTERM to scr2png, SIGUSR1 (which it does not stop for) to
    # veldrix-render.
    command -v strace >/dev/null || skip "strace is not installed"
    keys PIC.SCR >keys.txt
    head -c 32768 /dev/zero >dark.scr
    signalled() {  # signalled SIGNAL COMMAND...: COMMAND gets SIGNAL at its first fsync
      local sig=$1
      shift
      env --default-signal="$sig" strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal="$sig" "$@"
    }
    check() {  # check SIGNAL STATUS WHAT FILE
      [ "$2" -eq $((128 + $(kill -l "$1"))) ] || fail "$3: ended with status $2 on $1: $(cat err)"
      [ "$(cat "$4")" = old ] || fail "$3: $1 changed the old picture"
      [ "$(ls -A | sort)" = "$(printf '%s\n' "$4" dark.scr err keys.txt | sort)" ] || fail "$3: $1 left: $(ls -A)"
      rm "$4"
    }
    for sig in SIGTERM SIGINT; do
      printf old >PIC.SCR
      signalled $sig "$veldrix" <keys.txt 2>err
      check $sig $? VELDRIX PIC.SCR
    done
    printf old >old.png
    signalled SIGTERM "$scr2png" dark.scr old.png 2>err
    check SIGTERM $? scr2png old.png
    printf old >old.png
    signalled SIGUSR1 "$render" mandelbrot 21 4 1 -2 1.25 -1.25 -o old.png -q 2>err
    check SIGUSR1 $? veldrix-render old.png
    ;;

  *)
    fail "unknown case $1"
    ;;
esac
echo "ok: $1"
