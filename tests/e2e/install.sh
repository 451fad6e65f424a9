#!/usr/bin/env bash
# `cmake --install` into a scratch folder: every program in bin/ answering --version, its manual
# page in share/man/man1 (rendered by man without one warning and in 80 columns, where man is
# installed) and the font's licence in share/doc/veldrix.
# Usage: install.sh BUILD_DIR PROGRAM...
set -u
build=$1; shift
fail() { echo "FAIL: $*"; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install failed"; }
rm -f "$stage.log"
root=$stage/usr

[ -f "$root/share/doc/veldrix/font_8x14_OFL.txt" ] || fail "no font licence in share/doc/veldrix"
for program in "$@"; do
  [ -x "$root/bin/$program" ] || fail "no $program in bin/"
  answer=$("$root/bin/$program" --version) || fail "$program --version failed"
  [[ $answer == "$program "[0-9]* ]] || fail "$program --version answered: $answer"
  page=$root/share/man/man1/$program.1
  [ -f "$page" ] || fail "no manual page for $program in share/man/man1"
  if command -v man > /dev/null; then
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2> "$stage/warnings") || fail "man cannot show $page"
    [ -s "$stage/warnings" ] && fail "man warns about $program.1: $(cat "$stage/warnings")"
    [[ $(tail -n 1 <<< "$text") == *"$answer"* ]] || fail "$program.1 is not of version $answer"
    wide=$(awk 'length > 80' <<< "$text" | head -n 1)
    [ -z "$wide" ] || fail "$program.1 has a line wider than 80 columns at MANWIDTH=80: $wide"
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" FILES; do
      grep -q "^$section" <<< "$text" || fail "$program.1 has no $section section"
    done
  fi
done
# Nothing is installed but what is listed.
extra=$(for f in "$root"/bin/*; do basename "$f"; done | grep -vxF -f <(printf '%s\n' "$@"))
[ -z "$extra" ] || fail "unexpected programs in bin/: $extra"
echo "install: ok ($*)"
