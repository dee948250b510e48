// Project-GC CSV import on a large database: parsing a 5,000-row export and applying it to 100,000 caches
// (code lookup through one map, updates inside a transaction that is rolled back after each run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/schema.h"
#include "import/import_run.h"
#include "import/project_gc_csv_import.h"

namespace {

using namespace trevanto;

constexpr int kCaches = 100000;
constexpr int kRows = 5000;

struct Fixture {
  std::filesystem::path dir;
  sqlite::Connection connection;
  std::string csv;

  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trevanto-bench-XXXXXX";
    dir = mkdtemp(templ.data());
    connection = db::open_connection(dir / "bench.db");
    db::init_schema(connection.get());
    sqlite3* db = connection.get();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO caches (gc_code, name, lat, lon, favorite_points) VALUES (?1, ?1, 48, 11, ?2)", -1,
        &insert, nullptr);
    for (int i = 0; i < kCaches; ++i) {
      std::string code = "GC" + std::to_string(100000 + i);
      sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, i % 50);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    csv = "Code;FP;Archiviert;Deaktiviert;Gefunden\n";
    for (int i = 0; i < kRows; ++i) {
      int cache = (i * 19) % (kCaches + kCaches / 10);  // one row in eleven names a cache that is missing
      csv += "gc" + std::to_string(100000 + cache) + ";" + std::to_string(i % 70) + ";" +
             (i % 13 ? "0" : "1") + ";" + (i % 7 ? "0" : "1") + ";" + (i % 3 ? "0" : "ja") + "\n";
    }
  }
  ~Fixture() {
    connection.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ProjectGcCsvParse(benchmark::State& state) {
  const std::string& csv = fixture().csv;
  for (auto _ : state) benchmark::DoNotOptimize(import::parse_project_gc_csv(csv));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ProjectGcCsvParse)->Unit(benchmark::kMillisecond);

void BM_ProjectGcCsvApply(benchmark::State& state) {
  Fixture& f = fixture();
  auto parse = import::parse_project_gc_csv(f.csv);
  for (auto _ : state) {
    import::ProjectGcCsvImportResult result;
    import::ImportTransaction transaction(f.connection.get(), "{}");
    import::apply_project_gc_updates(f.connection.get(), parse.rows, result);
    benchmark::DoNotOptimize(result);
  }  // rolled back: every run applies the same changes
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ProjectGcCsvApply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
