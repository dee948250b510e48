// Saving the 10,000 found stages of a long Adventure Lab import: into a database of 100,000 caches without
// labs (all new rows), and a second time over the same stages (all matched, bare dates completed).
// Target: at most 0.3 s.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "db/schema.h"
#include "sites/labs/labs_save.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

constexpr int kEntries = 10000;

constexpr const char* kFill = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO caches (gc_code, name, cache_type, lat, lon, imported_at)
SELECT 'GC' || printf('%06d', i), 'Cache ' || i, 'Traditional Cache', 47 + (i % 1000) / 100.0,
       8 + (i % 700) / 100.0, '2024-06-01 10:00:00'
FROM n;
)sql";

fs::path make_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/trevanto-bench-XXXXXX";
  if (!mkdtemp(templ.data())) std::abort();
  return templ;
}

std::vector<sites::labs::FoundLabEntry> entries() {
  std::vector<sites::labs::FoundLabEntry> out;
  out.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i)
    out.push_back({fmt::format("Abenteuer {}: Station {}", i / 5, i % 5 + 1),
                   fmt::format("2024-{:02}-{:02}T23:50:00Z", 1 + i % 12, 1 + i % 28)});
  return out;
}

void BM_SaveFoundLabs(benchmark::State& state) {
  const bool again = state.range(0) == 1;
  const fs::path dir = make_dir();
  const auto list = entries();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = dir / fmt::format("labs{}.db", round++);
    app::AppRecord record;
    record.connection = db::open_connection(file);
    db::init_schema(record.connection->get());
    sqlite::execute_script(record.connection->get(), kFill);
    if (again) {
      // Stored earlier with bare dates: the second import matches them all and completes the dates.
      auto bare = list;
      for (auto& e : bare) e.found_date = e.found_date->substr(0, 10);
      sites::labs::save_found_labs(record, bare, bare.size(), 200);
    }
    state.ResumeTiming();
    auto summary = sites::labs::save_found_labs(record, list, list.size(), 200);
    benchmark::DoNotOptimize(summary);
    state.PauseTiming();
    if (summary.imported + summary.skipped != static_cast<std::uint64_t>(kEntries)) std::abort();
    record.connection.reset();
    fs::remove(file);
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
    state.ResumeTiming();
  }
  fs::remove_all(dir);
  state.SetLabel(again ? "10,000 stages already stored (target <= 0.3 s)"
                       : "10,000 new stages (target <= 0.3 s)");
}
BENCHMARK(BM_SaveFoundLabs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
