#!/bin/sh
# Serves the web page that tools/build-web.sh wrote in build-web/ on this machine only, at
# http://127.0.0.1:PORT/ (PORT 8080 unless given), until Ctrl-C. The page and its programs are
# static files: they run in the browser and send nothing anywhere.
#   tools/serve-web.sh [PORT]
set -eu
cd "$(dirname "$0")/.."
port=${1:-8080}
case $port in
  '' | *[!0-9]*) echo "serve-web: PORT must be a number, not \"$port\"" >&2; exit 2 ;;
esac
if [ ! -f build-web/index.html ] || [ ! -f build-web/veldrix.wasm ]; then
  echo "serve-web: build-web/ holds no page yet; run tools/build-web.sh first" >&2
  exit 1
fi
command -v python3 >/dev/null || { echo "serve-web: python3 is needed to serve the page" >&2; exit 1; }
echo "serve-web: VELDRIX and DRESK at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 - "$port" build-web <<'PY'
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly is compiled while it loads only when served as such; a page built again is
    # fetched again rather than taken from the browser's cache.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

port, folder = int(sys.argv[1]), sys.argv[2]
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
except OSError as e:
    sys.exit(f"serve-web: cannot serve on 127.0.0.1:{port}: {e.strerror}")
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
