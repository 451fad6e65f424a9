#!/bin/sh
# Installs what is missing, builds everything in build/ and runs every test there.
# Arguments are passed to CMake's configure step (CI adds -DVELDRIX_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
