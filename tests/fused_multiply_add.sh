#!/usr/bin/env bash
# The kernel's exactness needs every product and every sum rounded on its own: fails when the
# compiler fused a multiply and an add (or subtract) into one instruction anywhere in the kernel's
# library, as it may on processors that have them (x86-64 with FMA or AVX-512, aarch64) when
# contraction is not turned off.
# usage: fused_multiply_add.sh OBJDUMP LIBRARY
set -u
objdump=$1
library=$2
listing=$("$objdump" -d --no-show-raw-insn "$library") || { echo "FAIL: $objdump could not read $library" >&2; exit 1; }
[ -n "$listing" ] || { echo "FAIL: nothing disassembled in $library" >&2; exit 1; }
# x86: vfmadd132sd, vfnmsub231pd, vfmaddsub213pd, ... (FMA3, FMA4, AVX-512); aarch64: fmadd, fmsub,
# fnmadd, fnmsub, fmla, fmls.
fused=$(printf '%s\n' "$listing" | grep -E '[[:space:]](vfn?m(add|sub)[a-z0-9]*|fn?m(add|sub)|fml[as])[[:space:]]')
if [ -n "$fused" ]; then
  echo "FAIL: fused multiply-adds in the kernel ($library):" >&2
  printf '%s\n' "$fused" | head -20 >&2
  exit 1
fi
echo "ok: no fused multiply-add in $(basename "$library")"
