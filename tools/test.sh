#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (C++ and browser).
# JX_SANITIZE=address,undefined or JX_SANITIZE=thread builds a separate sanitizer tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
san="${JX_SANITIZE:-}"
build="${JX_BUILD_DIR:-$here/build${san:+-${san//,/-}}}"

bash "$here/tools/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${san:+-DJX_SANITIZE=$san} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" ${JX_CTEST_ARGS:-}
