#!/usr/bin/env bash
# The long soak of the real window (tests/e2e/soak.test.mjs), by hand: mixed work through the bridge for
# MINUTES (default 10), repeated RUNS times (default 1); stops at the first failed run. Prints the load
# average before and after each run. Usage: scripts/soak.sh [MINUTES] [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
runs=${2:-1}
build=${3:-build}
export TREVANTO_TEST_BIN="$PWD/$build/trevanto-test"
export TREVANTO_SOAK_SECONDS=$((minutes * 60))
[ -x "$TREVANTO_TEST_BIN" ] || { echo "no $TREVANTO_TEST_BIN: build first" >&2; exit 1; }
for run in $(seq 1 "$runs"); do
  echo "== soak run $run of $runs: $minutes min; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  start=$(date +%s)
  (cd tests/e2e && node --test --test-reporter=spec soak.test.mjs)
  echo "== soak run $run passed in $(( $(date +%s) - start )) s; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
