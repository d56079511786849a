#!/bin/sh
# Browser tests of the faceplate pages: run-tests.sh [file.test.mjs ...]. Exit 77 (skipped) only when the browser or the test
# packages are missing: install them with `apt-get install chromium` and `npm ci` here.
cd "$(dirname "$0")" || exit 1
chromium="${JX_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "SKIP: $chromium not found"
  exit 77
fi
if [ ! -d node_modules/playwright-core ]; then
  echo "SKIP: tests/web/node_modules missing (run npm ci in tests/web)"
  exit 77
fi
# One file per call when given (each runs in its own test slot), else every test file here.
[ $# -eq 0 ] && set -- .
exec node --test "$@"
