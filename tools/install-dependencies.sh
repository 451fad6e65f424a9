#!/bin/sh
# Installs the Debian packages that building VELDRIX and DRESK and running every test need, or the
# packages named as arguments (tools/build-web.sh names the web build's).
# Runs as root or, for any other user, through sudo; never asks a question.
set -eu

# The DOS build's 32-bit headers come with gcc-12-multilib and g++-12-multilib, not the gcc-multilib
# and g++-multilib that name them: those conflict with the aarch64 cross compiler.
packages=${*:-"g++ cmake make pkg-config
  libgtest-dev libbenchmark-dev libmpfr-dev libpng-dev libsixel-dev libsdl2-dev
  tmux socat xvfb xdotool imagemagick tesseract-ocr man-db strace
  gcc-12-multilib g++-12-multilib dosbox
  chromium chromium-driver python3-selenium
  g++-aarch64-linux-gnu qemu-user googletest"}

# Nothing to do when every package is installed already (no root needed then).
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-dependencies: missing:$missing; run this as root, or install sudo" >&2
  exit 1
fi

$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086  # the list is meant to be split into words
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
