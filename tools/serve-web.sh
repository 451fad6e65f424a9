#!/bin/sh
# Serves the web page that tools/build-web.sh published in build-web/public/ (or another FOLDER) on
# this machine only, at http://127.0.0.1:PORT/ (PORT 8080 unless given), until Ctrl-C. Only the
# folder's files are served, never a listing, with the headers that let the page compute on every
# core (tools/serve_web.py). The page and its programs are static files: they run in the browser
# and send nothing anywhere.
#   tools/serve-web.sh [PORT [FOLDER]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
port=${1:-8080}
case $port in
  '' | *[!0-9]*) echo "serve-web: PORT must be a number, not \"$port\"" >&2; exit 2 ;;
esac
folder=${2:-$here/../build-web/public}
if [ ! -f "$folder/index.html" ]; then
  if [ $# -ge 2 ]; then
    echo "serve-web: \"$folder\" holds no index.html" >&2
  else
    echo "serve-web: build-web/public/ holds no page yet; run tools/build-web.sh first" >&2
  fi
  exit 1
fi
command -v python3 >/dev/null || { echo "serve-web: python3 is needed to serve the page" >&2; exit 1; }
echo "serve-web: VELDRIX and DRESK at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 "$here/serve_web.py" "$port" "$folder"
