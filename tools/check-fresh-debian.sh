#!/usr/bin/env bash
# Runs the README's two set-up commands, copied verbatim from it, on a fresh Debian 12 made with
# debootstrap, as root without sudo and without a terminal, as a new user would on a new machine:
# the run command must build without one compiler warning and start VELDRIX (fed keys that view a
# missing file and quit: it must say so and end with status 0), and the test command must pass
# every test.
# With --user the two commands run as a normal user who may use sudo, instead of as root.
# The tree checked is the commit at HEAD. Needs root and debootstrap; the package mirror is the one
# this machine's own apt sources name. Prints the time each step took.
# Usage: tools/check-fresh-debian.sh [--user] [--keep]   (--keep leaves the root file system, for a look)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
keep=no user=root
for a in "$@"; do
  case $a in
    --keep) keep=yes ;;
    --user) user=builder ;;
    *) echo "usage: tools/check-fresh-debian.sh [--user] [--keep]" >&2; exit 2 ;;
  esac
done

[ "$(id -u)" -eq 0 ] || { echo "check-fresh-debian: must run as root (debootstrap, chroot, mount)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "check-fresh-debian: debootstrap is not installed" >&2; exit 1; }

# The first Debian archive (not its security archive) in this machine's apt sources.
mirror() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" | grep -v security | head -n 1)
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$f" ] || continue
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' "$f" |
          grep -v security | head -n 1)
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
}
archive=$(mirror)
[ -n "$archive" ] || { echo "check-fresh-debian: no Debian archive found in /etc/apt/sources*" >&2; exit 1; }

# The two commands of the README's set-up section, in the order it gives them: run, then test.
mapfile -t commands < <(awk '/^## Set up/ { on = 1; next } /^## / { on = 0 } on && /^    [^ ]/ { sub(/^    /, ""); print }' \
                        <(git -C "$repo" show HEAD:README.md))
[ ${#commands[@]} -eq 2 ] || { echo "check-fresh-debian: expected two commands in the README's set-up section" >&2; exit 1; }
run_command=${commands[0]} test_command=${commands[1]}

root=$(mktemp -d /var/tmp/veldrix-fresh-debian.XXXXXX)
chmod 755 "$root"  # it becomes /, which every user must be able to enter
mounted=()
cleanup() {
  local status=$? pid i
  # Processes still running in the root file system (a test's server, say) would hold its mounts.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}" || true; done
  if grep -q " ${root}[/ ]" /proc/self/mounts; then
    echo "check-fresh-debian: $root is still mounted on; left in place" >&2
  elif [ $keep = yes ]; then
    echo "root file system kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

step_start=$SECONDS
step() { echo "== $* ($((SECONDS - step_start)) s so far)"; }

step "debootstrap bookworm from $archive into $root"
debootstrap --variant=minbase bookworm "$root" "$archive" > "$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"

mount_in() {  # what  where  [mount options...]
  local where=$root$2
  mkdir -p "$where"
  mount "${@:3}" "$1" "$where"
  mounted+=("$where")
}
mount_in proc /proc -t proc
mount_in sysfs /sys -t sysfs
mount_in /dev /dev --bind
mount_in /dev/pts /dev/pts --bind
mount_in tmpfs /dev/shm -t tmpfs

home=/root
if [ $user != root ]; then
  # A normal user who may use sudo without a password (there is no one to type it).
  home=/home/$user
  step "a user $user with sudo"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c "apt-get install -y -q sudo && useradd -m $user" > "$root/user.log" 2>&1 || { tail "$root/user.log"; exit 1; }
  echo "$user ALL=(ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
fi
mkdir -p "$root$home/veldrix"
git -C "$repo" archive HEAD | tar -x -C "$root$home/veldrix"
chroot "$root" chown -R "$user:" "$home/veldrix"

in_root() {  # a command line, run by bash in the tree as the user, with no terminal and a bare environment
  chroot "$root" /usr/sbin/runuser -u "$user" -- /usr/bin/env -i HOME="$home" USER="$user" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "cd ~/veldrix && $1" < /dev/null
}

step "run command: $run_command"
# With no terminal VELDRIX reads redirected input: view a file that is not there, then quit. Its
# complaint about the file shows that it ran its menu.
if ! in_root "{ $run_command; } < <(printf 'Vmissing.scr\\n Q')" > "$root/run.log" 2>&1; then
  tail -n 30 "$root/run.log"
  echo "FAIL: the run command failed"
  exit 1
fi
if grep -E 'warning:|error:|CMake Warning' "$root/run.log"; then
  echo "FAIL: the run command's build printed the lines above"
  exit 1
fi
grep -q 'Built target veldrix' "$root/run.log" || { echo "FAIL: no VELDRIX built"; exit 1; }
grep -q 'missing\.scr' "$root/run.log" || { tail -n 5 "$root/run.log"; echo "FAIL: VELDRIX did not run its menu"; exit 1; }

step "test command: $test_command"
if ! in_root "$test_command" > "$root/test.log" 2>&1; then
  grep -E 'tests passed|Failed|\*\*\*' "$root/test.log" | tail -n 30
  # What each failed test printed (ctest's output on failure follows its line), 40 lines at most.
  awk '/\*\*\*(Failed|Timeout|Exception)/ { print "-- " $0; n = 40; next }
       /^ *Start +[0-9]+:|^ *[0-9]+\/[0-9]+ Test +#/ { n = 0 }
       n > 0 { print "   " $0; n-- }' "$root/test.log"
  echo "FAIL: the test command failed"
  exit 1
fi
grep -E 'tests passed|\*\*\*Skipped|Not Run' "$root/test.log" | sed 's/^/   /'
grep -q '100% tests passed' "$root/test.log" || { echo "FAIL: not every test passed"; exit 1; }

step "done"
echo "fresh Debian 12: both README commands work, as $user"
