#!/usr/bin/env bash
# The map tab with 100,000 caches in the real window (trevanto-test under Xvfb, WebKitGTK).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test get_caches_bench >/dev/null
# The generated databases ("COUNT PATH" per line), built once and reused.
dbs=$("$build/bench/get_caches_bench" --print-databases)
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" TREVANTO_BENCH_CACHE_DBS="$dbs" node "$here/bench/map_view.mjs"
