#!/usr/bin/env bash
# Page benchmarks: filtering and sorting a generated list of 100,000 caches (Vitest bench in Node), then
# the caches tab with 100,000 caches in headless Chromium (first rows, scrolling frame times, sort).
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
NO_COLOR=1 npx vitest bench --run --project unit --dir bench --environment node
node bench/page-scroll.mjs
