#!/usr/bin/env bash
# Macro editor benchmarks in headless Chromium against the fake bridge: keystrokes in large macros, find
# matches and the reference search.
# The same work then runs in the real window (WebKitGTK) with a generated 100,000-cache database.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/support/webkit_page.sh"
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
TREVANTO_UI_DIST="$build/ui-dist" node bench/macro-editor.mjs
webkit_page "$build" macro
