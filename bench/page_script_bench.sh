#!/usr/bin/env bash
# The page-script runner in the real window under Xvfb (fixture proxy): round trips, large answers and
# the time per title chunk, with the tab shown and hidden.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/page_script_bench.mjs"
