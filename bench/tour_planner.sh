#!/usr/bin/env bash
# Tour planner benchmarks: the route optimiser (Vitest bench in Node) and the planner opening with 200
# stops in headless Chromium against the fake bridge.
# The same work then runs in the real window (WebKitGTK) with a generated 100,000-cache database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/support/webkit_page.sh"
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
NO_COLOR=1 npx vitest bench --run --project unit --dir bench --environment node tour-route
TREVANTO_UI_DIST="$build/ui-dist" node bench/tour-planner-open.mjs
webkit_page "$build" tour
