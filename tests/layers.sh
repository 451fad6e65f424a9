#!/usr/bin/env bash
# The layers of the tree, checked by what each folder includes: the programs' folders reach the machine
# only through the platform interface, and neither they nor the emulated PC include a host header
# (POSIX, SDL, threads); the kernel includes no driver header; the front-ends know no program and no
# other front-end; only the process entries know the front-ends.
# usage: layers.sh SOURCE_DIR
set -u
cd "$1" || exit 1
status=0
complain() { echo "FAIL: $*" >&2; status=1; }

# The project folders each folder may include, besides its own. A folder of host/ is named with its
# parent (host/terminal), since the jobs there are layers of their own.
front_ends="host/terminal host/window host/web"
declare -A allowed=(
  [pc]=""
  [herc]="pc"
  [screenfile]="pc herc shell"
  [fractal]="pc herc shell screenfile"
  [shell]="pc herc fractal screenfile"
  [serialdiag]="pc"
  [engine]="pc fractal"
  [dos]="pc shell serialdiag"
  [host/common]="pc"
  [host/files]="pc host/common"
  [host/pictures]="pc host/common"
  [host/serial]="pc host/common"
  [host/drawing]="pc fractal shell host/common"
  [host/batch]="pc herc shell fractal screenfile engine host/common host/files host/pictures host/drawing"
  [host/main]="pc herc shell fractal screenfile serialdiag engine host/common host/files host/pictures
               host/serial host/batch host/drawing $front_ends"
)
# A front-end shows the machine's state and feeds its keyboard: it knows the PC, pictures and files,
# and the zoom box that turns its pointer into typed keys, never a program nor another front-end.
for f in $front_ends; do allowed[$f]="pc host/common host/files host/pictures host/drawing"; done
# The folders of the programs, which include no host header; the others are the host's own.
program_folders="pc herc screenfile fractal shell serialdiag"
# The platform headers a program folder (and the engine) may include: the interface, and the screen's
# geometry.
program_pc_headers="pc/pc.hpp pc/screen_geometry.hpp"

# The folder a project header belongs to: its first part, two parts under host/.
folder_of() {
  case "$1" in
    host/*/*) local rest=${1#host/}; echo "host/${rest%%/*}" ;;
    *) echo "${1%%/*}" ;;
  esac
}

# Every source of host/ belongs to one of its folders, and every folder there has its place above.
for file in host/*.cpp host/*.hpp; do
  [ -e "$file" ] && complain "$file: host/ holds its sources in folders by job (see tests/layers.sh)"
done
for dir in host/*/; do
  dir=${dir%/}
  [ -n "${allowed[$dir]+set}" ] || complain "$dir is not among the layers: give it its place in tests/layers.sh"
done

for folder in "${!allowed[@]}"; do
  program=0
  [[ " $program_folders " == *" $folder "* ]] && program=1
  for file in "$folder"/*.cpp "$folder"/*.hpp; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
      case "$line" in
        *'<'*)
          # A C or POSIX header (name.h, sys/...) or <thread> is the host's, outside the standard C++ library;
          # the compiler's own vector intrinsics (xmmintrin.h, immintrin.h, ..., arm_neon.h, wasm_simd128.h)
          # are no host call.
          [ $program -eq 1 ] || continue
          if [[ "$header" =~ ^([a-z0-9]*intrin|arm_neon|wasm_simd128)\.h$ ]]; then
            :
          elif [[ "$header" == *.h ]] || [[ "$header" == */* ]] || [ "$header" = thread ]; then
            complain "$file includes the host header <$header>"
          fi
          ;;
        *)
          top=$(folder_of "$header")
          [ "$top" = "$folder" ] && continue
          ok=0
          for a in ${allowed[$folder]}; do [ "$a" = "$top" ] && ok=1; done
          [ $ok -eq 1 ] || complain "$file includes $header: $folder may not use $top/"
          if [ "$top" = pc ] && { [ $program -eq 1 ] || [ "$folder" = engine ] || [ "$folder" = dos ]; } &&
             [ "$folder" != pc ]; then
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

[ $status -eq 0 ] && echo "ok: the layers hold"
exit $status
