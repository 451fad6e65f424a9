#!/bin/sh
# The web page's arithmetic in WebAssembly against the Linux build's: the same drawings' counts from
# web_kernel_check built for both, run in Node.js (the engine of the browser) and here; and the vector
# kernel's check of one step in WebAssembly (web_step_check). Skipped (77) when the web configuration
# is not built or Node.js is missing.
#   web_kernel.sh NATIVE_CHECK WEB_BUILD_DIR
set -u
native=$1 web=$2/checks/web_kernel_check.js steps=$2/checks/web_step_check.js
[ -f "$web" ] || { echo "skipped: $web is not built (tools/build-web.sh)"; exit 77; }
command -v node >/dev/null || { echo "skipped: node is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" >"$work/native" || { echo "FAIL: the Linux build's check failed"; exit 1; }
# Node.js 18 and later would fetch the .wasm instead of reading it, which this Emscripten cannot.
node --no-experimental-fetch "$web" >"$work/web" || { echo "FAIL: the WebAssembly check failed"; exit 1; }
if ! cmp -s "$work/native" "$work/web"; then
  echo "FAIL: WebAssembly's counts differ from the Linux build's:"
  diff "$work/native" "$work/web"
  exit 1
fi
cat "$work/web"
echo "ok: the same counts in WebAssembly"
node --no-experimental-fetch "$steps" || { echo "FAIL: the check of one step in WebAssembly"; exit 1; }
