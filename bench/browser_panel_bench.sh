#!/usr/bin/env bash
# The geocaching tab's browser panel in the real window under Xvfb (fixture proxy): from a chrome change to
# the tab view's new place, and a quick add from the click to the success pill beside the file's import.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target trevanto-test >/dev/null
cd "$here/tests/e2e"
TREVANTO_TEST_BIN="$build/trevanto-test" node "$here/bench/browser_panel_bench.mjs"
