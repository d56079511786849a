#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (C++ and browser), with a
# virtual X display for the editor tests.
#   JX_SANITIZE=address,undefined | thread   builds a separate sanitizer tree
#   JX_BUILD_TARGETS="a b"                   builds only these targets
#   JX_CTEST_ARGS="-L chassis"               passes arguments to ctest
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
san="${JX_SANITIZE:-}"
build="${JX_BUILD_DIR:-$here/build${san:+-${san//,/-}}}"

bash "$here/tools/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${san:+-DJX_SANITIZE=$san} >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(bash "$here/tools/jobs.sh")" ${JX_BUILD_TARGETS:+--target $JX_BUILD_TARGETS}

cd "$build"
# shellcheck disable=SC2086
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 ${JX_CTEST_ARGS:-}
