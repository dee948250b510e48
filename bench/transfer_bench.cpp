// Moving 10,000 caches with 20 logs each (plus waypoints, attributes and descriptions) into a new
// database, and copying them over a target that already holds them all.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "db/schema.h"
#include "db/transfer.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

constexpr int kCaches = 10000;

constexpr const char* kFill = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO caches (gc_code, name, cache_type, lat, lon, owner, short_description, short_description_html,
  long_description, long_description_html, encoded_hints, imported_at)
SELECT 'GC' || printf('%06d', i), 'Cache ' || i, 'Traditional Cache', 47 + (i % 1000) / 100.0,
       8 + (i % 700) / 100.0, 'Owner ' || (i % 500), printf('Kurz %d %.200c', i, 'k'), 0,
       printf('<p>Lang %d</p><p>%.1500c</p>', i, 'l'), 1, 'Hinweis', '2024-06-01 10:00:00'
FROM n;
INSERT INTO waypoints (code, parent_gc_code, prefix, name, lat, lon)
SELECT p.p || substr(gc_code, 3), gc_code, p.p, 'Wegpunkt', lat, lon FROM caches,
  (SELECT 'PK' AS p UNION ALL SELECT 'S1') p;
INSERT INTO cache_attributes (gc_code, attribute_id, inc, name)
SELECT gc_code, a.a, 1, 'Attribut ' || a.a FROM caches, (SELECT 1 AS a UNION ALL SELECT 6 UNION ALL SELECT 42) a;
WITH RECURSIVE k(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM k WHERE k < 20)
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded)
SELECT 'L' || c.id || '-' || k.k, c.gc_code, printf('2024-%02d-%02d', 1 + k.k % 12, k.k), 'Found it',
       'Finder ' || k.k, 'f' || k.k, printf('Log %d: %.300c', k.k, 't'), 0
FROM caches c, k;
PRAGMA wal_checkpoint(TRUNCATE);
)sql";

struct Fixture {
  fs::path dir;
  fs::path source_template;
  std::vector<std::string> codes;

  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/trevanto-bench-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    source_template = dir / "template.db";
    sqlite::Connection c = db::open_connection(source_template);
    db::init_schema(c.get());
    sqlite::execute_script(c.get(), kFill);
    for (int i = 1; i <= kCaches; ++i) codes.push_back(fmt::format("GC{:06d}", i));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A fresh source database open in the record, and an empty databases folder.
  void reset(app::AppRecord& record) {
    std::error_code ec;
    record.connection.reset();
    fs::remove_all(dir / "run", ec);
    fs::create_directories(dir / "run" / "databases");
    fs::path source = dir / "run" / "source.db";
    fs::copy_file(source_template, source);
    record.databases_dir = dir / "run" / "databases";
    record.settings_path = dir / "run" / "config.json";
    record.config = {};
    record.active_db_path = source.string();
    record.connection = db::open_connection(source);
    db::init_schema(record.connection->get());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_MoveIntoNewDatabase(benchmark::State& state) {
  Fixture& f = fixture();
  app::AppRecord record;
  for (auto _ : state) {
    state.PauseTiming();
    f.reset(record);
    db::TransferCachesRequest request{"move", f.codes, std::nullopt, std::string("Ziel"), "skip"};
    state.ResumeTiming();
    auto result = db::transfer_caches_without_progress(record, request);
    if (result.copied != kCaches || result.deleted_from_source != kCaches ||
        result.logs_transferred != 20 * kCaches)
      state.SkipWithError("unexpected counts");
  }
  state.counters["caches/s"] =
      benchmark::Counter(static_cast<double>(kCaches), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveIntoNewDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyOverwritingEveryCache(benchmark::State& state) {
  Fixture& f = fixture();
  app::AppRecord record;
  for (auto _ : state) {
    state.PauseTiming();
    f.reset(record);
    fs::path target = f.dir / "run" / "target.db";
    fs::copy_file(f.source_template, target);
    db::TransferCachesRequest request{"copy", f.codes, target.string(), std::nullopt, "overwrite"};
    state.ResumeTiming();
    auto result = db::transfer_caches_without_progress(record, request);
    if (result.updated != kCaches) state.SkipWithError("unexpected counts");
  }
  state.counters["caches/s"] =
      benchmark::Counter(static_cast<double>(kCaches), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyOverwritingEveryCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
