#!/usr/bin/env bash
# The layers of the tree, checked by what each folder includes: the programs' folders reach the machine
# only through the platform interface, and neither they nor the emulated PC include a host header
# (POSIX, SDL, threads); the kernel includes no driver header; the front-ends know no program.
# usage: layers.sh SOURCE_DIR
set -u
cd "$1" || exit 1
status=0
complain() { echo "FAIL: $*" >&2; status=1; }

# The project folders each folder may include, besides its own.
declare -A allowed=(
  [pc]=""
  [herc]="pc"
  [screenfile]="pc herc shell"
  [fractal]="pc herc shell screenfile"
  [shell]="pc herc fractal screenfile"
  [serialdiag]="pc"
  [engine]="pc fractal"
)
# The platform headers a program folder (and the engine) may include: the interface, and the screen's
# geometry.
program_pc_headers="pc/pc.hpp pc/screen_geometry.hpp"

for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.cpp "$folder"/*.hpp; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
      case "$line" in
        *'<'*)
          # A C or POSIX header (name.h, sys/...) or <thread> is the host's, outside the standard C++ library;
          # the compiler's own vector intrinsics (xmmintrin.h, immintrin.h, ...) are no host call.
          if [[ "$header" =~ ^[a-z0-9]*intrin\.h$ ]]; then
            :
          elif [ "$folder" != engine ] && { [[ "$header" == *.h ]] || [[ "$header" == */* ]] || [ "$header" = thread ]; }; then
            complain "$file includes the host header <$header>"
          fi
          ;;
        *)
          top=${header%%/*}
          [ "$top" = "$folder" ] && continue
          ok=0
          for a in ${allowed[$folder]}; do [ "$a" = "$top" ] && ok=1; done
          [ $ok -eq 1 ] || complain "$file includes $header: $folder may not use $top/"
          if [ "$top" = pc ] && [ "$folder" != pc ]; then
            [[ " $program_pc_headers " == *" $header "* ]] || complain "$file includes $header: the programs reach the PC only through pc/pc.hpp"
          fi
          ;;
      esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file")
  done
done

# The escape-time kernel is a pure function of parameters and pixel: no driver, no platform call.
for file in fractal/escape_* fractal/extended_real.* fractal/x87.hpp fractal/pixel_engine.*; do
  [ -e "$file" ] || continue
  if grep -E '#include "(herc|shell|screenfile)/|#include "pc/pc.hpp"' "$file" >/dev/null; then
    complain "$file includes a driver or platform header: the kernel must stay pure"
  fi
done

# The front-ends show the machine's state and feed its keyboard; they include no program's header.
for file in host/terminal/* host/window/* host/pictures/monitor_* host/pictures/page_image.* \
            host/common/drawing_progress.*; do
  [ -e "$file" ] || continue
  while IFS= read -r line; do
    complain "$file: $line: a front-end must not know the programs"
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(shell|herc|fractal|screenfile|serialdiag|engine)/' "$file")
done

[ $status -eq 0 ] && echo "ok: the layers hold"
exit $status
