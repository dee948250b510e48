#!/usr/bin/env bash
# The page's command round trip and the start-up time of the real window (trevanto-test under Xvfb).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/page_bridge.mjs"
