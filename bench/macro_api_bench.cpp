// The macro API over a 100,000-cache database (5 KB descriptions, two thirds not found): a loop that flags
// every unfound cache, beside a bare SQLite pass over the same rows (the cache query read, one prepared
// UPDATE per unfound row, one transaction, rolled back); description_contains on every cache; sql_query of
// 100,000 rows of five columns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "db/description_index.h"
#include "db/schema.h"
#include "macros/macro_run.h"
#include "sqlite/sqlite.h"
#include "support/cache_db_generator.h"

namespace {

using namespace trevanto;
using Clock = std::chrono::steady_clock;

constexpr const char* kFlagLoop =
    "for _, c in ipairs(caches()) do if not c.found then set_user_flag(c.gc_code, true) end end\n"
    "print(collectgarbage('count'))";

// The generated database with long descriptions and two thirds of the caches not found, built once.
const std::string& bench_db() {
  static const std::string path = [] {
    bench::GeneratedDbSpec spec;
    spec.caches = 100000;
    auto source = bench::cached_cache_db(spec);
    auto target = source.parent_path() / "macro_api_100k.db";
    if (!std::filesystem::exists(target)) {
      std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
      auto connection = db::open_connection(std::string_view(target.string()));
      sqlite::execute_script(
          connection.get(),
          "UPDATE caches SET long_description = replace(hex(zeroblob(2500)), '0', 'x') || gc_code, "
          "found = (id % 3 = 0), user_flag = 0");
      search::flush_description_index(connection.get(), true);
    }
    return target.string();
  }();
  return path;
}

macros::MacroRunResult run_macro(const std::string& code) {
  macros::MacroRunInputs inputs;
  inputs.code = code;
  inputs.dry_run = true;
  macros::MacroRunEnvironment env;
  env.db_path = bench_db();
  env.limits.max_operations = 2'000'000'000;
  return macros::execute_macro(inputs, env);
}

double bare_pass() {
  auto connection = db::open_connection(std::string_view(bench_db()));
  sqlite3* db = connection.get();
  auto start = Clock::now();
  sqlite::execute_script(db, "BEGIN");
  {
    sqlite::Statement read(
        db,
        "SELECT c.gc_code, c.name, c.cache_type, c.container, c.difficulty, c.terrain, "
        "c.favorite_points, c.lat, c.lon, c.has_corrected_coords, c.orig_lat, c.orig_lon, c.owner, "
        "c.placed_date, c.country, c.state, c.available, c.archived, c.found, c.found_date, "
        "c.short_description, c.long_description, c.encoded_hints, c.url, c.user_data_1, "
        "c.user_data_2, c.user_data_3, c.user_data_4, (SELECT COUNT(*) FROM waypoints w WHERE "
        "w.parent_gc_code = c.gc_code), (SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = "
        "c.gc_code), (SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code), "
        "c.elevation, c.placed_by, c.owner_id, c.cache_id, c.found_log_id, "
        "c.short_description_html, c.long_description_html, c.gpx_desc, c.sym, c.user_flag, "
        "c.personal_note FROM caches c ORDER BY c.gc_code ASC");
    std::vector<std::string> unfound;
    while (read.step()) {
      std::size_t bytes = 0;
      for (int i = 0; i < 42; ++i) bytes += read.column_text(i).size();
      benchmark::DoNotOptimize(bytes);
      if (read.column_int64(18) == 0) unfound.push_back(read.column_text(0));
    }
    sqlite::Statement update(db, "UPDATE caches SET user_flag = ?1 WHERE gc_code = ?2");
    for (const auto& code : unfound) {
      update.bind(1, std::int64_t{1}).bind(2, code).run();
      update.reset();
    }
  }
  sqlite::rollback_if_open(db);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FlagUnfoundCaches(benchmark::State& state) {
  bench_db();
  double macro_total = 0, bare_total = 0, heap_kb = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto result = run_macro(kFlagLoop);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.success) state.SkipWithError(result.error.value_or("failed").c_str());
    if (!result.output.empty()) heap_kb = std::stod(result.output.back());
    macro_total += seconds;
    bare_total += bare_pass();
    state.SetIterationTime(seconds);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["macro_s"] = macro_total / n;
  state.counters["bare_s"] = bare_total / n;
  state.counters["ratio"] = macro_total / bare_total;
  state.counters["lua_heap_mb"] = heap_kb / 1024.0;
}
BENCHMARK(BM_FlagUnfoundCaches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DescriptionContainsEveryCache(benchmark::State& state) {
  bench_db();
  for (auto _ : state) {
    auto result = run_macro(
        "local codes = sql_query('SELECT gc_code FROM caches') local t = os.clock() local n = 0\n"
        "for _, r in ipairs(codes) do if description_contains(r.gc_code, 'xxxxgc') then n = n + 1 end end\n"
        "print((os.clock() - t) / #codes * 1e6)");
    if (!result.success) state.SkipWithError(result.error.value_or("failed").c_str());
    state.counters["us_per_call"] = std::stod(result.output.back());
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_DescriptionContainsEveryCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SqlQuery100kRows(benchmark::State& state) {
  bench_db();
  for (auto _ : state) {
    auto result = run_macro(
        "local t = os.clock() local r = sql_query('SELECT gc_code, name, lat, lon, difficulty FROM caches') "
        "print(os.clock() - t)");
    if (!result.success) state.SkipWithError(result.error.value_or("failed").c_str());
    state.counters["seconds"] = std::stod(result.output.back());
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_SqlQuery100kRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
