#!/usr/bin/env bash
# The Project-GC VirtualGPS job with 2,500 codes against the fixture site (real window under Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/pgc_job_bench.mjs"
