// import_gc_codes through the dispatcher on a database of 100,000 caches: a pasted list of 2,000 codes,
// half of them stored already (in lower case, so the lookup must ignore letter case).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "support/cache_db_generator.h"
#include "wiring/commands.h"

namespace {

using namespace trevanto;

void BM_ImportGcCodes(benchmark::State& state) {
  bench::GeneratedDbSpec spec;
  spec.caches = 100000;
  spec.attributes_per_cache = 0;
  spec.logs_per_cache = 0;
  spec.waypoints_per_cache = 0;
  auto path = bench::cached_cache_db(spec);

  app::HeadlessApp handle;
  auto app_state = std::make_shared<app::AppState>();
  app_state->record.active_db_path = path.string();
  app_state->record.connection = db::open_connection(path);
  db::init_schema(app_state->record.connection->get());
  sqlite3* conn = app_state->record.connection->get();
  handle.states().manage(app_state);
  app::Dispatcher dispatcher;
  wiring::register_all_commands(dispatcher);

  // Stored codes are GC10000 … (hex); the list names 1,000 of them in lower case and 1,000 new ones.
  Json codes = Json::array();
  for (int i = 0; i < 1000; ++i) codes.push_back(fmt::format("gc{:x}", 0x10000 + i * 97));
  for (int i = 0; i < 1000; ++i) codes.push_back(fmt::format("GCZ{}", i));
  Json args = {{"gcCodes", codes}, {"userData1", "bench"}};

  for (auto _ : state) {
    auto outcome = app::call_and_wait(dispatcher, handle, "import_gc_codes", args);
    if (!outcome.ok) state.SkipWithError(outcome.text.c_str());
    state.PauseTiming();
    sqlite::execute_script(conn, "DELETE FROM caches WHERE gc_code LIKE 'GCZ%'");
    state.ResumeTiming();
  }
  state.counters["codes"] = 2000;
  state.counters["caches_in_db"] = 100000;
}

BENCHMARK(BM_ImportGcCodes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
