#!/usr/bin/env bash
# The found-Labs import in the real window under Xvfb (fixture proxy): 200 log pages of 50 stages read with
# the run's fixed pauses at 0, and the save of the 10,000 stages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/labs_run_bench.mjs"
