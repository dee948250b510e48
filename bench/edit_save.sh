#!/usr/bin/env bash
# Editing benchmark: an edit save with 100,000 caches loaded, from the answer to the repainted row, beside
# the same run's filter pass (headless Chromium against the fake bridge).
# The same work then runs in the real window (WebKitGTK) with a generated 100,000-cache database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/support/webkit_page.sh"
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
TREVANTO_UI_DIST="$build/ui-dist" node bench/edit-save.mjs
webkit_page "$build" edit
