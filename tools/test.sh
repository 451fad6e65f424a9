#!/bin/sh
# Installs what is missing, builds everything in build/, the DOS programs in build-dos/ and the web
# page in build-web/, and runs every test (the DOSBox and browser checks among them) from build/.
# Arguments are passed to the Linux build's and the web page's configure steps (CI adds
# -DVELDRIX_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"
cmake -S dos -B build-dos
cmake --build build-dos -j"$(nproc)"
tools/build-web.sh "$@"
ctest --test-dir build --output-on-failure -j"$(nproc)"
