#!/bin/sh
# Runs web_checks.py with a Python that has Selenium: the one on PATH, or Debian's, where
# python3-selenium installs it. Reports the check skipped (77) when there is none.
#   web_checks.sh CASE WEB_BUILD_DIR VELDRIX DRESK
here=$(dirname "$(realpath "$0")")
for python in python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null 2>&1 && "$python" -c 'import selenium' 2>/dev/null; then
    exec "$python" "$here/web_checks.py" "$@"
  fi
done
echo "skipped: python3-selenium is not installed"
exit 77
