// GPX import on pocket-query-style files (8 attributes, 5 logs, HTML descriptions, one additional waypoint
// per two caches): 1,000 caches into an empty database and into a 100,000-cache database, and the whole
// 100,000-cache file into an empty database and into one holding 100,000 other caches (time and peak
// memory, each in a process of its own, median of TREVANTO_BENCH_ROUNDS paired rounds, 3 by default), each
// beside the bare engine moving the same rows; the reader alone and GPSBabel's
// `gpsbabel -i gpx -f FILE -o unicsv -F OUT` on the same file.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "import/gpx_import.h"
#include "import/gpx_reader.h"
#include "sqlite/sqlite.h"
#include "support/cache_db_generator.h"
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

// The columns of `table` other than its id, comma-separated, as the bare copy names them.
std::string columns_without_id(sqlite3* db, const char* table) {
  sqlite::Statement info(db, fmt::format("SELECT name FROM pragma_table_info('{}')", table));
  std::string out;
  while (info.step()) {
    const std::string name = info.column_text(0);
    if (name == "id") continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The bare engine on the same rows: `target` (a copy of our own empty database, or of one holding other
// caches) gets the rows of `source` (the result of our import) with INSERT ... SELECT in one transaction,
// then the description index our plain texts in a second. No XML, no per-cache logic.
int bare_copy(const fs::path& target, const fs::path& source) {
  auto connection = db::open_connection(target);
  sqlite3* db = connection.get();
  sqlite::execute_script(db, fmt::format("ATTACH DATABASE '{}' AS src", source.string()).c_str());
  std::string move = "BEGIN;";
  for (const char* table : {"caches", "cache_attributes", "cache_logs", "waypoints"}) {
    const auto columns = columns_without_id(db, table);
    move += fmt::format("INSERT INTO main.{0} ({1}) SELECT {1} FROM src.{0} ORDER BY id;", table, columns);
  }
  move += "COMMIT;";
  sqlite::execute_script(db, move.c_str());
  sqlite::execute_script(db,
                         "BEGIN;"
                         "INSERT INTO main.cache_desc_fts (rowid, short_plain, long_plain) "
                         "SELECT c.id, f.short_plain, f.long_plain FROM src.cache_desc_fts f "
                         "JOIN src.caches s ON s.id = f.rowid JOIN main.caches c ON c.gc_code = s.gc_code "
                         "ORDER BY c.id;"
                         "DELETE FROM main.cache_desc_pending;"
                         "COMMIT;");
  sqlite::Statement count(db, "SELECT COUNT(*) FROM main.caches");
  return count.step() && count.column_int64(0) >= static_cast<std::int64_t>(kBigCaches) ? 0 : 1;
}

void copy_db(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(to.string() + suffix);
  fs::copy_file(from, to);
}

// An empty database of ours, and one holding 100,000 other caches (imported once from a file of its own).
fs::path empty_template() {
  const auto path = g_dir / "empty_template.db";
  if (fs::exists(path)) return path;
  auto connection = db::open_connection(path);
  db::init_schema(connection.get());
  sqlite::execute_script(connection.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
  return path;
}

fs::path others_template() {
  const auto path = g_dir / "others_100k.db";
  if (fs::exists(path)) return path;
  const auto file = g_dir / "pq_others_100000.gpx";
  bench::GeneratedGpxSpec spec;
  spec.caches = kBigCaches;
  spec.first_code = 1000000;
  bench::generate_pocket_query_gpx(file, spec);
  const auto building = g_dir / "others_building.db";
  copy_db(empty_template(), building);
  const auto built = run_in_child([&] {
    ImportApp app(building);
    const auto summary = app.import(file);
    auto& record = app.app.states().find<app::AppState>()->record;
    sqlite::execute_script(record.connection->get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    return summary.imported == kBigCaches ? 0 : 1;
  });
  fs::remove(file);
  if (!built.ok) {
    fmt::print("  could not build the database of other caches\n");
    std::exit(1);
  }
  fs::rename(building, path);
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(building.string() + suffix);
  return path;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int rounds() {
  const char* text = std::getenv("TREVANTO_BENCH_ROUNDS");
  const int n = text ? std::atoi(text) : 3;
  return n > 0 ? n : 3;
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
std::fflush(stdout);

// Paired rounds: our import and the bare copy of the same rows, into an empty database and into one
// holding 100,000 other caches. The bare copies take their rows from our import into the empty one.
const fs::path empty = empty_template(), others = others_template();
const fs::path source_db = g_dir / "ours_empty.db", ours_db = g_dir / "ours.db", bare_db = g_dir / "bare.db";
struct Series {
  const char* what;
  const fs::path& start;
  const fs::path& ours_path;
  std::vector<double> ours, bare, peak;
} series[] = {{"into an empty db", empty, source_db, {}, {}, {}},
              {"into a db of 100,000 others", others, ours_db, {}, {}, {}}};
const int n = rounds();
fmt::print("  {} paired rounds; load average before: {}\n", n, bench::load_average());
std::fflush(stdout);
for (int round = 0; round < n; ++round) {
  for (auto& s : series) {
    copy_db(s.start, s.ours_path);
    const auto ours = run_in_child([&] {
      ImportApp app(s.ours_path);
      const auto summary = app.import(g_big_file);
      return summary.imported == kBigCaches ? 0 : 1;
    });
    copy_db(s.start, bare_db);
    const auto bare = run_in_child([&] { return bare_copy(bare_db, source_db); });
    fmt::print("  round {} {:<28} ours {:6.2f} s (peak {:4.0f} MB){}  bare {:6.2f} s{}  load {}\n", round + 1,
               s.what, ours.seconds, ours.peak_mb, ours.ok ? "" : " FAILED", bare.seconds,
               bare.ok ? "" : " FAILED", bench::load_average());
    std::fflush(stdout);
    s.ours.push_back(ours.seconds);
    s.bare.push_back(bare.seconds);
    s.peak.push_back(ours.peak_mb);
  }
}
for (const auto& s : series) {
  const double ours = median(s.ours), bare = median(s.bare);
  fmt::print("  median {:<28} ours {:6.2f} s  peak {:4.0f} MB  bare {:6.2f} s  ratio {:4.2f}x bare\n", s.what,
             ours, median(s.peak), bare, ours / bare);
}
for (const auto& path : {source_db, ours_db, bare_db})
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);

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
