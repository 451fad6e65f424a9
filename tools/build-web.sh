#!/bin/sh
# Builds VELDRIX and DRESK as a web page in build-web/ and publishes it in build-web/public/: index.html
# with its scripts and style, each program's .js and .wasm, the app's manifest, icons and service
# worker, all static files (tools/serve-web.sh serves them, as any static host can). Installs
# Debian's Emscripten first when it is missing, as tools/install-dependencies.sh installs the rest.
# Arguments are passed to the configure step (CI adds -DVELDRIX_WERROR=ON).
set -eu
cd "$(dirname "$0")/.."
tools/install-dependencies.sh emscripten node-acorn
# Debian's Emscripten finds the parser of its JavaScript optimizer only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web "$@" >/dev/null
cmake --build build-web -j"$(nproc)"
