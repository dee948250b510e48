#!/usr/bin/env bash
# The page's command round trip and the start-up time of the real window (trevanto-test under Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test get_caches_bench >/dev/null
# Databases of 10,000 and 100,000 caches for the cache-list figures ("COUNT PATH" per line).
dbs=$("$build/bench/get_caches_bench" --print-databases)
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" TREVANTO_BENCH_CACHE_DBS="$dbs" node "$here/bench/page_bridge.mjs" "${@:2}"
