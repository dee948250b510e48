#!/usr/bin/env bash
# Builds the whole tree with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own and runs the C++ tests there (every GoogleTest case and trevanto-cmd scenario; no end-to-end, page or
# style tests). Usage: scripts/sanitize.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=${2:-4}
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVANTO_WERROR=ON \
    -DTREVANTO_BUILD_UI=OFF -DTREVANTO_TEST_AUTOMATION=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$build" -j "$jobs"

# handle_segv=0: the panic hook's own SIGSEGV handler is under test (a death test raises the signal).
export ASAN_OPTIONS="handle_segv=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 600 -E '^(e2e|page|style)\.'
