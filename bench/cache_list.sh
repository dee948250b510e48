#!/usr/bin/env bash
# Page benchmark: filtering and sorting a generated list of 100,000 caches (Vitest bench in Node).
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || { echo "ui/node_modules missing: run scripts/setup.sh"; exit 1; }
NO_COLOR=1 npx vitest bench --run --project unit --dir bench --environment node
