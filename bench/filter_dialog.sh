#!/usr/bin/env bash
# Filter dialog and health check with 100,000 caches in headless Chromium against the fake bridge (the
# Node figures beside the default filter pass come with cache_list.sh: ui/bench/filter-dialog.bench.ts).
# The same work then runs in the real window (WebKitGTK) with a generated 100,000-cache database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/support/webkit_page.sh"
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
TREVANTO_UI_DIST="$build/ui-dist" node bench/filter-dialog-open.mjs
webkit_page "$build" filter
