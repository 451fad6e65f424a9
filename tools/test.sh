#!/bin/sh
# Installs what is missing, builds everything in build/ and the DOS programs in build-dos/, and runs
# every test (the DOSBox checks among them) from build/.
# Arguments are passed to the Linux build's configure step (CI adds -DVELDRIX_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"
cmake -S dos -B build-dos
cmake --build build-dos -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
