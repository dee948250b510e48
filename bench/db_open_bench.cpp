// Opening a database of 100,000 caches written by an older version (schema migration included), and the
// status answer on it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "db/database_files.h"
#include "db/schema.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

constexpr int kCaches = 100000;

// The caches table of the oldest layout: none of the columns that migrations add.
constexpr const char* kLegacySchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO metadata VALUES ('schema_version', '3'), ('created_at', '2021-01-01 00:00:00');
CREATE TABLE caches (
  id INTEGER PRIMARY KEY AUTOINCREMENT, gc_code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  cache_type TEXT NOT NULL DEFAULT 'Unknown', container TEXT NOT NULL DEFAULT 'Unknown',
  difficulty REAL, terrain REAL, lat REAL NOT NULL, lon REAL NOT NULL, placed_by TEXT, owner TEXT,
  placed_date TEXT, country TEXT, state TEXT, available INTEGER NOT NULL DEFAULT 1,
  archived INTEGER NOT NULL DEFAULT 0, found INTEGER NOT NULL DEFAULT 0, short_description TEXT,
  long_description TEXT, encoded_hints TEXT, url TEXT, imported_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX idx_caches_gc_code ON caches(gc_code);
CREATE TABLE waypoints (
  id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, parent_gc_code TEXT NOT NULL,
  prefix TEXT NOT NULL DEFAULT '', name TEXT NOT NULL, waypoint_type TEXT NOT NULL DEFAULT 'Waypoint',
  lat REAL NOT NULL, lon REAL NOT NULL, comment TEXT, url TEXT,
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE cache_attributes (
  id INTEGER PRIMARY KEY AUTOINCREMENT, gc_code TEXT NOT NULL, attribute_id INTEGER NOT NULL,
  inc INTEGER NOT NULL DEFAULT 1, name TEXT NOT NULL, UNIQUE(gc_code, attribute_id));
CREATE TABLE cache_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, log_id TEXT NOT NULL UNIQUE, gc_code TEXT NOT NULL,
  log_date TEXT NOT NULL, log_type TEXT NOT NULL, finder TEXT NOT NULL, finder_id TEXT, text TEXT NOT NULL,
  encoded INTEGER NOT NULL DEFAULT 0, log_lat REAL, log_lon REAL);
)sql";

constexpr const char* kFill = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO caches (gc_code, name, cache_type, lat, lon, owner, short_description, long_description)
SELECT 'GC' || printf('%06d', i), 'Cache ' || i, 'Traditional Cache', 47 + (i % 1000) / 100.0,
       8 + (i % 700) / 100.0, 'Owner ' || (i % 5000), printf('%.300c', 'k'), printf('<p>%.1500c</p>', 'l')
FROM n;
INSERT INTO waypoints (code, parent_gc_code, name, lat, lon)
SELECT 'P' || substr(gc_code, 3), gc_code, 'Parking', lat, lon FROM caches;
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text)
SELECT 'L' || c.id || '-' || k.k, c.gc_code, '2024-01-0' || k.k, 'Found it', 'Finder ' || k.k, printf('%.200c', 't')
FROM caches c, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5) k;
)sql";

struct Fixture {
  fs::path dir;
  fs::path legacy;
  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/trevanto-bench-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    legacy = dir / "legacy.db";
    sqlite::Connection c = db::open_connection(legacy);
    sqlite::execute_script(c.get(), kLegacySchema);
    sqlite::Transaction t(c.get());
    sqlite::execute_script(c.get(), kFill);
    t.commit();
    sqlite::execute_script(c.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OpenLegacyWithMigration(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path copy = f.dir / "copy.db";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.native() + suffix);
    fs::copy_file(f.legacy, copy);
    state.ResumeTiming();
    sqlite::Connection c = db::open_connection(copy);
    db::init_schema(c.get());
    benchmark::DoNotOptimize(c.get());
  }
  state.counters["caches"] = kCaches;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(f.legacy)) / (1 << 20);
}
BENCHMARK(BM_OpenLegacyWithMigration)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenCurrent(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path current = f.dir / "current.db";
  if (!fs::exists(current)) {
    fs::copy_file(f.legacy, current);
    sqlite::Connection c = db::open_connection(current);
    db::init_schema(c.get());
  }
  for (auto _ : state) {
    sqlite::Connection c = db::open_connection(current);
    db::init_schema(c.get());
    benchmark::DoNotOptimize(c.get());
  }
}
BENCHMARK(BM_OpenCurrent)->Unit(benchmark::kMillisecond);

void BM_DbStatus(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path current = f.dir / "status.db";
  if (!fs::exists(current)) fs::copy_file(f.legacy, current);
  app::AppRecord record;
  record.databases_dir = f.dir;
  record.connection = db::open_connection(current);
  db::init_schema(record.connection->get());
  record.active_db_path = current.native();
  for (int i = 0; i < 15; ++i)
    record.config.recent_dbs.push_back((f.dir / ("recent" + std::to_string(i) + ".db")).native());
  for (auto _ : state) {
    auto text = dump_json(db::to_json(db::refresh_db_status(record)));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DbStatus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
