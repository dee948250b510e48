#!/usr/bin/env bash
# Runs the window and page tests (ctest e2e.* and page.*) again and again under a CPU load of one busy loop
# per core, and prints every failure with its output. Races that a quiet machine hides show up here.
#
#   scripts/stress-tests.sh [-n ROUNDS] [-l LOOPS] [-j JOBS] [-R REGEX] [BUILD_DIR]
#
#   -n ROUNDS  rounds of the whole selection (default 3)
#   -l LOOPS   busy loops beside the tests (default: one per core, `nproc`; 0 for none)
#   -j JOBS    ctest's parallelism (default: `nproc`, as `make test` runs it)
#   -R REGEX   the tests to run (default '^(e2e|page)\.')
# The exit status is 0 only when every round passed. The busy loops end with the script.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
loops=$(nproc)
jobs=$(nproc)
regex='^(e2e|page)\.'
while getopts "n:l:j:R:h" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    l) loops=$OPTARG ;;
    j) jobs=$OPTARG ;;
    R) regex=$OPTARG ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=${1:-build}
if [[ ! -f $build/CTestTestfile.cmake ]]; then
  echo "stress-tests: no tests in $build (run make build first)" >&2
  exit 2
fi

busy=()
tests_pid=
stop_load() {
  # An interrupted round: its ctest and every test it started (their own process group) end with it.
  if [[ -n $tests_pid ]]; then kill -TERM -- "-$tests_pid" 2>/dev/null || true; fi
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < loops; i++)); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/trevanto-stress.XXXXXX")
echo "stress-tests: $rounds round(s) of '$regex' with ctest -j $jobs beside $loops busy loop(s) on $(nproc) core(s); logs in $logs"
failed_rounds=0
streak=0
for ((round = 1; round <= rounds; round++)); do
  log=$logs/round-$round.log
  start=$SECONDS
  status=0
  (cd "$build" && exec setsid ctest -R "$regex" -j "$jobs" --output-on-failure) >"$log" 2>&1 &
  tests_pid=$!
  wait "$tests_pid" || status=$?
  tests_pid=
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest ended with status $status")
  echo "round $round/$rounds: $summary in $((SECONDS - start)) s; load average $load"
  if ((status != 0)); then
    failed_rounds=$((failed_rounds + 1))
    streak=0
    # Each failed test with the output ctest printed for it.
    grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|Exception|Not Run|SEGFAULT|Subprocess aborted)\)' "$log" |
      sed 's/^/  failed: /' || true
    awk '/^[ 0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ {show = 1} /^[ 0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed/ {show = 0} show' "$log" |
      grep -E 'not ok|Error|error|expected|actual|timed out|✖|FAIL|\*\*\*' | head -n 60 | sed 's/^/    /' || true
  else
    streak=$((streak + 1))
  fi
done
echo "stress-tests: $((rounds - failed_rounds)) of $rounds round(s) clean, the last $streak in a row; load average $(cut -d' ' -f1-3 /proc/loadavg)"
((failed_rounds == 0))
