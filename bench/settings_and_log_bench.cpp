// Cost of the error log's per-entry open/write/close, of a suppressed repeat, and of rewriting and
// reading a settings file that holds many filter presets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/error_log.h"
#include "app/settings_file.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

fs::path bench_dir(const char* name) {
  const char* base = std::getenv("TMPDIR");
  fs::path dir = fs::path(base && *base ? base : "/tmp") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_ErrorLogEntry(benchmark::State& state) {
  fs::path dir = bench_dir("trevanto-bench-log");
  app::ErrorLog log(dir / "error.log", dir);
  std::size_t n = 0;
  for (auto _ : state) log.write("bench", "Eintrag " + std::to_string(n++), "Zeile 1\nZeile 2");
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_ErrorLogEntry);

void BM_ErrorLogSuppressedRepeat(benchmark::State& state) {
  fs::path dir = bench_dir("trevanto-bench-log-repeat");
  app::ErrorLog log(dir / "error.log", dir);
  for (auto _ : state) log.write("bench", "immer dieselbe Meldung", std::nullopt);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_ErrorLogSuppressedRepeat);

app::AppRecord record_with_presets(int presets, const fs::path& dir) {
  app::AppRecord record;
  record.settings_path = dir / "config.json";
  for (int i = 0; i < 15; ++i)
    record.config.recent_dbs.push_back("/home/user/databases/db" + std::to_string(i) + ".db");
  for (int i = 0; i < presets; ++i) {
    Json filter = Json::parse(R"({"types": ["Traditional", "Mystery", "Multi"], "difficulty": [1.5, 4.0],
        "terrain": [1, 5], "found": false, "text": "Suchtext", "attributes": {"1": true, "24": false}})");
    record.config.saved_filters.push_back(
        {"flt_" + std::to_string(i), "Filter " + std::to_string(i), filter});
  }
  return record;
}

void BM_SaveSettingsFile(benchmark::State& state) {
  fs::path dir = bench_dir("trevanto-bench-settings");
  app::AppRecord record = record_with_presets(static_cast<int>(state.range(0)), dir);
  for (auto _ : state) benchmark::DoNotOptimize(app::save_persisted_config(record));
  state.counters["bytes"] = static_cast<double>(fs::file_size(record.settings_path));
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveSettingsFile)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ReadSettingsFile(benchmark::State& state) {
  app::AppRecord record = record_with_presets(static_cast<int>(state.range(0)), "/nonexistent");
  std::string text = app::persisted_config_text(record);
  for (auto _ : state) benchmark::DoNotOptimize(app::read_persisted_config(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSettingsFile)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
