#!/usr/bin/env bash
# The programs' command lines and settings, as a user meets them: --help and --version answer on
# standard output with status 0; a bad argument is named on standard error, then the usage; a bad
# setting is one line on standard error naming the variable and what it accepts. Every line of a
# usage fits 80 columns, with room for the cursor. Standard output that takes nothing is told.
# Usage: command_line.sh VERSION VELDRIX DRESK [SCR2PNG [VELDRIX_RENDER]]
set -u
absolute() { [ -z "$1" ] || case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
# shellcheck disable=SC2034  # the programs are looked up by name, as ${!program}
version=$1 veldrix=$(absolute "$2") dresk=$(absolute "$3") scr2png=$(absolute "${4:-}")
veldrix_render=$(absolute "${5:-}")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# status  out  err  setting  program  arguments
#   out/err: "-" must be empty, "usage" starts with the usage line, "version" is "NAME VERSION",
#   anything else is a pattern that the stream's first line must match; "1line:" + pattern: exactly
#   one line.
cases=(
  "0|usage|-|-|veldrix|--help"
  "0|usage|-|-|veldrix|-h"
  "0|version|-|-|veldrix|--version"
  "2|-|veldrix: unexpected argument \"foo\"|-|veldrix|foo"
  "2|-|veldrix: unknown option \"--frobnicate\"|-|veldrix|--frobnicate"
  "2|-|veldrix: unexpected argument \"x\" after --help|-|veldrix|--help x"
  "2|-|1line:veldrix: VELDRIX_DISPLAY=bogus is not one of: window, terminal, none|VELDRIX_DISPLAY=bogus|veldrix|"
  "2|-|1line:veldrix: VELDRIX_GRAPHICS=bogus is not one of: .*blocks|VELDRIX_GRAPHICS=bogus|veldrix|"
  "2|-|1line:veldrix: VELDRIX_PHOSPHOR=bogus is not one of: green, amber, white|VELDRIX_PHOSPHOR=bogus|veldrix|"
  "2|-|1line:veldrix: VELDRIX_THREADS=lots is not .*0 to 256|VELDRIX_THREADS=lots|veldrix|"
  "2|-|1line:veldrix: VELDRIX_THREADS= 4 is not .*0 to 256|VELDRIX_THREADS= 4|veldrix|"
  "2|-|1line:veldrix: VELDRIX_ALTSCREEN=yes is not one of: 1, 0|VELDRIX_ALTSCREEN=yes|veldrix|"
  "0|usage|-|-|dresk|--help"
  "0|version|-|-|dresk|--version"
  "5|-|dresk: unexpected argument \"COM2\"|-|dresk|COM2"
  "5|-|dresk: unknown option \"-v\"|-|dresk|-v"
  "4|-|1line:dresk: DRESK_DEVICE=sim:bogus: unknown item \"bogus\"; dresk --help lists the faults$|DRESK_DEVICE=sim:bogus|dresk|"
)
if [ -n "$scr2png" ]; then
  cases+=(
    "0|usage|-|-|scr2png|--help"
    "0|version|-|-|scr2png|--version"
    "2|-|scr2png: needs an input and an output file|-|scr2png|"
    "2|-|scr2png: needs an input and an output file|-|scr2png|only.scr"
    "2|-|scr2png: unexpected argument \"c\"|-|scr2png|a b c"
    "2|-|scr2png: unknown option \"--bogus\"|-|scr2png|--bogus a b"
    "2|-|scr2png: unknown colour \"pink\"|-|scr2png|--colour pink a b"
    "2|-|scr2png: --colour needs a value|-|scr2png|a b --colour"
  )
fi
if [ -n "$veldrix_render" ]; then
  cases+=(
    "0|usage|-|-|veldrix_render|--help"
    "0|version|-|-|veldrix_render|--version"
    "2|-|veldrix-render: |-|veldrix_render|mandelbrot 1"
    "2|-|veldrix-render: unknown option \"--bogus\"|-|veldrix_render|--bogus"
  )
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fits() {  # description  file
  awk 'length > 79 { exit 1 }' "$2" || fail "$1: a line longer than 79 characters: $(awk 'length > 79' "$2" | head -n 1)"
}

check_stream() {  # description  file  expectation  program
  local what=$1 file=$2 want=$3 program=${4//_/-} first
  first=$(head -n 1 "$file")
  case $want in
    -) [ -s "$file" ] && fail "$what: unexpected output: $(head -c 300 "$file")" ;;
    usage) [[ $first =~ ^"usage: $program"( |$) ]] || fail "$what: no usage, got: $first"
      fits "$what" "$file" ;;
    version) [ "$(cat "$file")" = "$program $version" ] || fail "$what: version reads: $(cat "$file")" ;;
    1line:*)
      [ "$(wc -l < "$file")" -eq 1 ] || fail "$what: not one line: $(cat "$file")"
      [[ $first =~ ^${want#1line:} ]] || fail "$what: got: $first" ;;
    *)
      [[ $first == "$want"* ]] || fail "$what: got: $first"
      grep -Eq "^usage: $program( |$)" "$file" || fail "$what: the usage does not follow the complaint"
      fits "$what" "$file" ;;
  esac
}

for c in "${cases[@]}"; do
  IFS='|' read -r status out err setting program arguments <<< "$c"
  binary=${!program}
  read -r -a args <<< "$arguments"
  env=()
  [ "$setting" != - ] && env=("$setting")
  what="$setting $program $arguments"
  (cd "$work" && env "${env[@]}" timeout 10 "$binary" "${args[@]}" < /dev/null > "$work/out" 2> "$work/err")
  got=$?
  [ $got -eq "$status" ] || fail "$what: exit status $got, not $status"
  check_stream "$what (standard output)" "$work/out" "$out" "$program"
  check_stream "$what (standard error)" "$work/err" "$err" "$program"
done

# Standard output that takes nothing (/dev/full, as a full disk): one line on standard error and a
# failure status (DRESK's "could not test"), not a silent success.
if [ -w /dev/full ]; then
  full_line() { echo "$1: cannot write to standard output: No space left on device"; }
  for program in veldrix dresk scr2png veldrix_render; do
    binary=${!program}
    [ -n "$binary" ] || continue
    want=1
    [ "$program" = dresk ] && want=3
    for a in --help --version; do
      "$binary" "$a" >/dev/full 2>"$work/err" </dev/null
      got=$?
      [ $got -eq $want ] || fail "$program $a into /dev/full: exit status $got, not $want"
      [ "$(cat "$work/err")" = "$(full_line "${program//_/-}")" ] || fail "$program $a into /dev/full said: $(cat "$work/err")"
    done
  done
  if [ -n "$veldrix_render" ]; then
    "$veldrix_render" mandelbrot 1 4 1 -2 1.25 -1.25 -o "$work/values.png" -q || fail "no picture for --info"
    "$veldrix_render" --info "$work/values.png" >/dev/full 2>"$work/err"
    got=$?
    [ $got -eq 1 ] && [ "$(cat "$work/err")" = "$(full_line veldrix-render)" ] ||
      fail "--info into /dev/full: exit status $got, said: $(cat "$work/err")"
  fi
fi

# VELDRIX_DISPLAY=window with no display to reach: the piped keys are read as redirected input.
(cd "$work" && printf 'Vmissing.scr\n Q' |
  env -u DISPLAY -u WAYLAND_DISPLAY VELDRIX_DISPLAY=window timeout 20 "$veldrix" > "$work/out" 2> "$work/err")
got=$?
[ $got -eq 0 ] || fail "VELDRIX_DISPLAY=window without a display: exit status $got: $(cat "$work/err")"
grep -q 'missing\.scr' "$work/err" || fail "VELDRIX_DISPLAY=window without a display: the pipe was not read"

[ $failures -eq 0 ] || exit 1
echo "command lines: ok (${#cases[@]} cases)"
