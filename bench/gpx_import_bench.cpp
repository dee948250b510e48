// GPX import on pocket-query-style files (8 attributes, 5 logs, HTML descriptions, one additional waypoint
// per two caches): 1,000 caches into an empty database and into a 100,000-cache database, and the whole
// 100,000-cache file (time and peak memory, each in a process of its own), beside the reader alone and
// GPSBabel's `gpsbabel -i gpx -f FILE -o unicsv -F OUT` on the same file.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "import/gpx_import.h"
#include "import/gpx_reader.h"
#include "support/gpx_generator.h"
#include "wiring/setup.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

fs::path g_dir;
fs::path g_big_file;
fs::path g_big_db;
constexpr std::uint64_t kBigCaches = 100000;

struct ChildFigures {
  bool ok = false;
  double seconds = 0;
  double peak_mb = 0;
};

// Runs `work` in a child process; answers its wall time and peak resident memory.
ChildFigures run_in_child(const std::function<int()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return {};
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds,
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// An application handle with the data folder below the benchmark folder and `db_path` open.
struct ImportApp {
  explicit ImportApp(const fs::path& db_path) {
    wiring::setup_core(app, g_dir / "data");
    auto& record = app.states().find<app::AppState>()->record;
    record.connection.emplace(db::open_connection(db_path));
    db::init_schema(record.connection->get());
  }
  import::ImportSummary import(const fs::path& file){import::GpxImportArgs args;
  args.paths = {file.string()};
  return import::run_gpx_import(app, args);
} app::HeadlessApp app;
};

fs::path pq_file(std::uint64_t first_code) {
  const auto path = g_dir / fmt::format("pq_{}.gpx", first_code);
  if (!fs::exists(path)) {
    bench::GeneratedGpxSpec spec;
    spec.caches = 1000;
    spec.first_code = first_code;
    bench::generate_pocket_query_gpx(path, spec);
  }
  return path;
}

void BM_Read1000(benchmark::State& state) {
  const auto file = pq_file(500000);
  for (auto _ : state) {
    std::uint64_t entries = 0;
    import::read_gpx_file(file, std::nullopt, [&](import::GpxEntry, std::uint64_t) { ++entries;
  });
  benchmark::DoNotOptimize(entries);
}
state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
state.SetLabel("reader alone, records dropped");
}

void BM_Import1000IntoEmptyDb(benchmark::State& state) {
  const auto file = pq_file(500000);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto db_path = g_dir / fmt::format("empty_{}.db", round++);
    fs::remove(db_path);
    ImportApp app(db_path);
    state.ResumeTiming();
    const auto summary = app.import(file);
    benchmark::DoNotOptimize(summary.imported);
    state.PauseTiming();
    app.app.states().find<app::AppState>()->record.connection.reset();
    fs::remove(db_path);
    fs::remove(fs::path(db_path.string() + "-wal"));
    fs::remove(fs::path(db_path.string() + "-shm"));
    state.ResumeTiming();
  }
  state.counters["caches/s"] =
      benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Import1000Into100kDb(benchmark::State& state) {
  // New caches each round, then the same pocket query again (all updates).
  ImportApp app(g_big_db);
  std::uint64_t round = 0;
  const bool updates = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    const auto file = pq_file(updates ? 600000 : 700000 + 1000 * round++);
    state.ResumeTiming();
    const auto summary = app.import(file);
    benchmark::DoNotOptimize(summary.imported);
  }
  state.SetLabel(updates ? "re-import (updates)" : "new caches");
}

void report_big_file() {
  const auto size_mb = static_cast<double>(fs::file_size(g_big_file)) / (1024.0 * 1024.0);
  fmt::print("GPX file: {} caches, {} additional waypoints, {:.0f} MB\n", kBigCaches, kBigCaches / 2,
             size_mb);

  const auto reader = run_in_child([] {
    std::uint64_t entries = 0;
    import::read_gpx_file(g_big_file, std::nullopt, [&](import::GpxEntry, std::uint64_t) { ++entries;
  });
  return entries == kBigCaches * 3 / 2 ? 0 : 1;
});
fmt::print("  reader alone (stream, records dropped): {:6.2f} s  {:7.0f} MB/s  peak {:6.0f} MB{}\n",
           reader.seconds, size_mb / reader.seconds, reader.peak_mb, reader.ok ? "" : "  FAILED");

fs::remove(g_big_db);
const auto import = run_in_child([] {
  ImportApp app(g_big_db);
  const auto summary = app.import(g_big_file);
  return summary.imported == kBigCaches && summary.total_in_db == kBigCaches ? 0 : 1;
});
fmt::print("  Trevanto import into an empty db:       {:6.2f} s  {:7.0f} caches/s  peak {:6.0f} MB{}\n",
           import.seconds, kBigCaches / import.seconds, import.peak_mb, import.ok ? "" : "  FAILED");

if (::access("/usr/bin/gpsbabel", X_OK) != 0) {
  fmt::print("  gpsbabel: not installed\n");
  return;
}
const auto out = g_dir / "gpsbabel.csv";
const auto babel = run_in_child([&] {
  const std::string in = g_big_file.string(), csv = out.string();
  execl("/usr/bin/gpsbabel", "gpsbabel", "-i", "gpx", "-f", in.c_str(), "-o", "unicsv", "-F", csv.c_str(),
        static_cast<char*>(nullptr));
  return 127;
});
fmt::print("  gpsbabel -i gpx -o unicsv (same file):  {:6.2f} s  {:7.0f} caches/s  peak {:6.0f} MB{}\n",
           babel.seconds, kBigCaches / babel.seconds, babel.peak_mb, babel.ok ? "" : "  FAILED");
fs::remove(out);
}

}  // namespace

BENCHMARK(BM_Read1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import1000IntoEmptyDb)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Import1000Into100kDb)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  g_dir = fs::path(tmp && *tmp ? tmp : "/tmp") / "trevanto-bench-gpx";
  fs::create_directories(g_dir);
  g_big_file = g_dir / "pq_100000.gpx";
  g_big_db = g_dir / "big.db";
  if (!fs::exists(g_big_file)) {
    bench::GeneratedGpxSpec spec;
    spec.caches = kBigCaches;
    bench::generate_pocket_query_gpx(g_big_file, spec);
  }
  // --skip_big_file leaves out the 100,000-cache figures (for quick runs of the 1,000-cache benchmarks).
  bool skip_big = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--skip_big_file") continue;
    skip_big = true;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  if (!skip_big) report_big_file();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
