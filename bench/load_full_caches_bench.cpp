// load_full_caches (what every file export reads) for all caches of a generated database of 10,000
// caches with 6 attributes, 20 logs and 2 waypoints each.
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "db/full_caches.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "support/cache_db_generator.h"

namespace {

using namespace trevanto;

void BM_LoadFullCaches(benchmark::State& state) {
  bench::GeneratedDbSpec spec;
  spec.caches = 10000;
  auto path = bench::cached_cache_db(spec);
  app::HeadlessApp handle;
  auto app_state = std::make_shared<app::AppState>();
  app_state->record.active_db_path = path.string();
  app_state->record.connection = db::open_connection(path);
  db::init_schema(app_state->record.connection->get());
  std::vector<std::string> codes;
  {
    sqlite::Statement select(app_state->record.connection->get(), "SELECT gc_code FROM caches ORDER BY id");
    while (select.step()) codes.push_back(select.column_text(0));
  }
  handle.states().manage(app_state);
  std::size_t logs = 0;
  for (auto _ : state) {
    db::ProgressReporter reporter(handle, db::kProgressExport);
    auto records = db::load_full_caches(handle, codes, reporter, "bench");
    logs = 0;
    for (const auto& r : records) logs += r.logs.size();
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["caches"] = static_cast<double>(codes.size());
  state.counters["logs"] = static_cast<double>(logs);
}

BENCHMARK(BM_LoadFullCaches)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
