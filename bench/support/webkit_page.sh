# Sourced by the page benchmarks' scripts: `webkit_page BUILD SECTION…` runs bench/page_webkit.mjs (the same
# work in the real window, WebKitGTK under Xvfb) against the generated database of 100,000 caches.
webkit_page_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
webkit_page() {
  local root=$webkit_page_root build dbs
  build=$(cd "$1" && pwd)
  shift
  cmake --build "$build" --target trevanto-test get_caches_bench >/dev/null
  # "COUNT PATH" per line; built once into the benchmark cache folder and reused.
  dbs=$("$build/bench/get_caches_bench" --print-databases)
  (cd "$root/tests/e2e" &&
    TREVANTO_TEST_BIN="$build/trevanto-test" TREVANTO_BENCH_CACHE_DBS="$dbs" node "$root/bench/page_webkit.mjs" "$@")
}
