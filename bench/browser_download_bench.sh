#!/usr/bin/env bash
# The in-app browser's download of a 20 MB pocket-query ZIP (real window under Xvfb, fixture proxy).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/browser_download_bench.mjs"
