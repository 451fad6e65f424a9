#!/bin/sh
# Cross-builds VELDRIX and DRESK for 64-bit ARM Linux in build-aarch64/ with Debian's cross compiler
# and runs the unit tests and the end-to-end tests with redirected input under qemu-user; the saved
# drawings are compared with those of the build machine's own build in build/ (made first when
# missing). The unit tests that compute many whole pictures on the software model, which is slow
# under the emulator, run only in part: the pictures on every variant and one shard of random
# windows. Arguments go to the cross build's configure step (CI adds -DVELDRIX_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
if [ ! -x build/veldrix ]; then
  cmake -S . -B build
  cmake --build build -j"$(nproc)" --target veldrix
fi
cmake -S . -B build-aarch64 --toolchain tools/aarch64-linux-gnu.cmake -DVELDRIX_REFERENCE_BUILD_DIR="$PWD/build" "$@"
cmake --build build-aarch64 -j"$(nproc)"
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" -L 'unit|redirected' \
  -E '^PixelEngine\.EveryKernelAndEngineGiveTheOnePixelResultsOnWholePictures$|SimdRandomWindows.*/[1-9]$'
