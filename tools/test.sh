#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (C++ and browser), with a
# virtual X display for the editor tests.
#   JX_SANITIZE=address,undefined | thread   builds a separate sanitizer tree
#   JX_TEST_LABELS="chassis|rack"            only tests with a matching label (ctest -L) ...
#   JX_TEST_EXCLUDE_LABELS="web|browser"     ... and none with a matching label (ctest -LE);
#                                            with either, the tree builds only what those run
#   JX_BUILD_TARGETS="a b"                   builds only these targets
#   JX_CTEST_ARGS="-R Chassis"               passes further arguments to ctest
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
san="${JX_SANITIZE:-}"
build="${JX_BUILD_DIR:-$here/build${san:+-${san//,/-}}}"
labels="${JX_TEST_LABELS:-}"
exclude="${JX_TEST_EXCLUDE_LABELS:-}"

bash "$here/tools/setup.sh"
# shellcheck source=tools/ccache-env.sh
. "$here/tools/ccache-env.sh" "$here" "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${san:+-DJX_SANITIZE=$san} \
      -DJX_TEST_LABELS="$labels" -DJX_TEST_EXCLUDE_LABELS="$exclude" >/dev/null

targets="${JX_BUILD_TARGETS:-}"
if [[ -z "$targets" && -n "$labels$exclude" ]]; then
  targets=jx_selected_tests
fi
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(bash "$here/tools/jobs.sh")" ${targets:+--target $targets}

# GCC 12's leak checker records where a dlopen'd module's thread-local block starts by reading a
# header that glibc has not written since 2.19; when the block happens to sit 16 bytes past a page
# boundary it takes heap bytes for a range and crashes at exit. Without that record the checker
# still reaches those blocks through each thread's own table, so nothing goes unscanned.
if [[ "$san" == *address* ]]; then
  export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fi

filters=()
[[ -n "$labels" ]] && filters+=(-L "$labels")
[[ -n "$exclude" ]] && filters+=(-LE "$exclude")
cd "$build"
# shellcheck disable=SC2086
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 \
        --resource-spec-file "$build/jx-test-resources.json" "${filters[@]}" ${JX_CTEST_ARGS:-}
