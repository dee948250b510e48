#!/usr/bin/env bash
# Page benchmarks: filtering and sorting a generated list of 100,000 caches (Vitest bench in Node), then
# the caches tab with 100,000 caches in headless Chromium (first rows, scrolling frame times, sort), then
# the caches tab and the statistics tab in the real window (WebKitGTK) with a generated 100,000-cache database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/support/webkit_page.sh"
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
NO_COLOR=1 npx vitest bench --run --project unit --dir bench --environment node
node bench/page-scroll.mjs
webkit_page "$build" list stats
