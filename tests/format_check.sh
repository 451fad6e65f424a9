#!/usr/bin/env bash
# read_formatted checks its format against the variable where the call is written: the fitting
# forms compile, and each misuse in read_formatted_misuse.cpp stops the compiler at the check.
# usage: format_check.sh COMPILER SOURCE_DIR
set -u
compiler=$1 source=$2
status=0
compile() { "$compiler" -std=c++20 -fsyntax-only -I"$source" -DMISUSE="$1" "$source/tests/read_formatted_misuse.cpp" 2>&1; }
if ! out=$(compile 0); then
  echo "FAIL: the fitting forms do not compile:"; echo "$out"; status=1
fi
for misuse in 1 2 3 4 5 6; do
  if out=$(compile $misuse); then
    echo "FAIL: misuse $misuse compiles"; status=1
  elif ! grep -q the_format_does_not_fit_the_variable <<<"$out"; then
    echo "FAIL: misuse $misuse is refused, but not by the format check:"; echo "$out"; status=1
  fi
done
[ $status -eq 0 ] && echo "ok: every misuse is refused"
exit $status
