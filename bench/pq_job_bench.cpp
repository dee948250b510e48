// The pocket-query job on a 100,000-cache database with archiving and marking on: one generated PQ
// archive (10,000 caches, the first 10,000 codes of the database) run through run_pq_import with the real
// pauses, a page that answers at once and the real download hand-over, extraction, import and housekeeping;
// beside it the extraction alone, import_gpx_files of the same file, and archive_or_mark_missing with 90,000
// of 100,000 caches missing. The bare WebKit download of a file of that size through the loopback proxy is
// measured by browser_download_bench.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "app/managed_states.h"
#include "automations/pq_job.h"
#include "automations/pq_scripts.h"
#include "browser/downloads.h"
#include "db/schema.h"
#include "exports/zip_writer.h"
#include "import/gpx_import.h"
#include "import/zip_extract.h"
#include "sites/pq/pq_housekeeping.h"
#include "sqlite/sqlite.h"
#include "support/cache_db_generator.h"
#include "support/gpx_generator.h"
#include "wiring/setup.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDbCaches = 100000;
constexpr std::uint64_t kPqCaches = 10000;

fs::path g_dir;
fs::path g_db;
fs::path g_gpx;
fs::path g_zip;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bench::GeneratedDbSpec db_spec() {
  bench::GeneratedDbSpec spec;
  spec.caches = kDbCaches;
  spec.logs_per_cache = 5;
  spec.attributes_per_cache = 4;
  spec.waypoints_per_cache = 1;
  return spec;
}

fs::path fresh_db(const std::string& name) {
  const fs::path path = g_dir / name;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  fs::copy_file(g_db, path);
  return path;
}

sites::PqHousekeepingSettings archive_and_mark() {
  sites::PqHousekeepingSettings settings;
  settings.archive_missing = true;
  settings.mark_missing = true;
  settings.mark_user_field = 2;
  settings.mark_value = "nicht in PQ";
  return settings;
}

// A pocket-query page that is ready at once and whose one link hands the archive over as the download
// handler does.
class InstantPage final : public automations::PqPageDriver {
 public:
  explicit InstantPage(app::BrowserState& state) : state_(state) {}
  browser::ScriptOutcome run_script(const std::string&, std::string_view body, std::uint64_t) override {
    if (body == automations::pq_probe_script())
      return Json{{"href", "https://www.geocaching.com/pocket/"},
                  {"isSignin", false},
                  {"hasTabBtn", true},
                  {"hasTable", true}};
    if (body == automations::pq_tab_click_script()) return Json{{"found", true}, {"alreadyActive", false}};
    if (body == automations::pq_panel_script())
      return Json{{"divVisible", true}, {"hasTable", true}, {"linkCount", 1}, {"hasSpinner", false}};
    if (body == automations::pq_links_script())
      return Json::array({{{"name", "Bench"}, {"href", "/pocket/downloadpq.ashx?g=1"}, {"absHref", "x"}}});
    const fs::path target = state_.downloads_dir / "1_bench.zip";
    fs::copy_file(g_zip, target, fs::copy_options::overwrite_existing);
    browser::deliver_pq_download(state_, 1, {"bench.zip", target, true});
    return Json(true);
  }
  void navigate(std::uint64_t, const std::string&) override {}

 private:
  app::BrowserState& state_;
};

struct JobApp {
  explicit JobApp(const fs::path& db_path) {
    wiring::setup_core(app, g_dir / "data");
    auto& record = app.states().find<app::AppState>()->record;
    record.connection.emplace(db::open_connection(db_path));
    db::init_schema(record.connection->get());
    record.active_db_path = db_path.string();
    auto& browser = *app.states().find<app::BrowserState>();
    fs::create_directories(browser.downloads_dir);
    app::BrowserTab tab;
    tab.id = 1;
    tab.label = "gc-browser-tab-1";
    tab.url = "https://www.geocaching.com/pocket/";
    tab.loading = false;
    browser.tabs.tabs.push_back(tab);
    browser.tabs.active_tab_id = 1;
    app::PqImportJob job;
    job.job_id = 1;
    job.tab_id = 1;
    job.cancel = cancel;
    browser.pq_job = job;
  }
  app::HeadlessApp app;
  automations::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
};

// The pauses a run with one PQ cannot avoid: two tab checks, the wait before the probe, one panel check
// and the wait before the link collection.
double fixed_pauses(const automations::PqTiming& t) {
  const auto ms = 2 * t.tab_check_pause + t.before_probe + t.panel_check_pause + t.before_links;
  return std::chrono::duration<double>(ms).count();
}

void BM_PqRun(benchmark::State& state) {
  const automations::PqTiming timing;
  double run_s = 0, import_s = 0, extract_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path db_path = fresh_db("run.db");
    JobApp job(db_path);
    InstantPage page(*job.app.states().find<app::BrowserState>());
    state.ResumeTiming();
    const auto start = Clock::now();
    auto outcome = automations::run_pq_import(job.app, 1, job.cancel, archive_and_mark(), page, timing);
    run_s = seconds_since(start);
    state.PauseTiming();
    if (auto* error = std::get_if<std::string>(&outcome)) {
      state.SkipWithError(error->c_str());
      break;
    }
    const auto& summary = std::get<import::ImportSummary>(outcome);
    state.counters["missing"] =
        static_cast<double>((*summary.housekeeping)["missingCount"].get<std::uint64_t>());

    // The same archive extracted alone, and its file through import_gpx_files into a fresh copy.
    const auto extract_start = Clock::now();
    auto extraction = import::extract_gpx_from_zip(g_zip, g_dir);
    extract_s = seconds_since(extract_start);
    const fs::path import_db = fresh_db("import.db");
    JobApp plain(import_db);
    import::GpxImportArgs args;
    for (const auto& file : extraction.files) args.paths.push_back(file.path.string());
    const auto import_start = Clock::now();
    import::run_gpx_import(plain.app, args);
    import_s = seconds_since(import_start);
    fs::remove_all(extraction.folder);
    state.ResumeTiming();
  }
  const double pauses = fixed_pauses(timing);
  state.counters["run_s"] = run_s;
  state.counters["fixed_pauses_s"] = pauses;
  state.counters["extract_s"] = extract_s;
  state.counters["import_gpx_files_s"] = import_s;
  state.counters["target_s"] = pauses + 1.2 * import_s + 1.0;
  state.counters["zip_mb"] = static_cast<double>(fs::file_size(g_zip)) / 1e6;
  state.counters["gpx_mb"] = static_cast<double>(fs::file_size(g_gpx)) / 1e6;
}

// A fresh copy of the database whose pages are on disk, so that the write-back of the copy does not fall
// into the time measured.
fs::path synced_fresh_db(const std::string& name) {
  const fs::path path = fresh_db(name);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return path;
}

// The bare engine on a connection of the sqlite3 shell's settings: the missing rows' ids into a temporary
// table and `updates` over them, in one transaction; the time from BEGIN to COMMIT.
double bare_updates(const fs::path& db_path, const std::unordered_set<std::string>& imported,
                    std::string_view updates) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  sqlite::execute_script(db, "CREATE TEMP TABLE kept (gc_code TEXT PRIMARY KEY)");
  {
    sqlite::Statement insert(db, "INSERT INTO temp.kept VALUES (?1)");
    for (const auto& code : imported) {
      insert.reset();
      insert.bind(1, code);
      insert.run();
    }
  }
  const std::string script = fmt::format(
      "BEGIN;"
      "CREATE TEMP TABLE ids AS SELECT id, archived FROM caches "
      "WHERE cache_type != 'Adventure Lab' AND gc_code NOT IN (SELECT gc_code FROM temp.kept);"
      "{}"
      "COMMIT;",
      updates);
  const auto start = Clock::now();
  sqlite::execute_script(db, script.c_str());
  const double seconds = seconds_since(start);
  sqlite3_close(db);
  return seconds;
}

// The same combined updates as archive_or_mark_missing writes.
constexpr std::string_view kBareUpdates =
    "UPDATE caches SET archived = 1, available = 0, user_data_2 = 'nicht in PQ' "
    "WHERE id IN (SELECT id FROM temp.ids WHERE archived = 0);"
    "UPDATE caches SET user_data_2 = 'nicht in PQ' WHERE id IN (SELECT id FROM temp.ids WHERE archived != "
    "0);";
// One integer column of the same rows, a record of the same size: what writing no more than what changes
// could at best save.
constexpr std::string_view kOneColumnUpdate =
    "UPDATE caches SET archived = 1 WHERE id IN (SELECT id FROM temp.ids);";

// archive_or_mark_missing with 90,000 of 100,000 caches missing, beside the bare engine's updates of the
// same rows in the same run. Only the call is timed: the copy, the set-up and the closing of the
// connection (with its checkpoint) are not.
void BM_ArchiveOrMarkMissing90k(benchmark::State& state) {
  std::unordered_set<std::string> imported;
  for (std::uint64_t i = 0; i < kPqCaches; ++i) imported.insert(fmt::format("GC{:X}", 0x10000 + i));
  std::vector<double> ours, bare, one_column;
  for (auto _ : state) {
    double seconds = 0;
    {
      std::optional<JobApp> job(std::in_place, synced_fresh_db("housekeeping.db"));
      auto& record = job->app.states().find<app::AppState>()->record;
      const auto start = Clock::now();
      auto result = sites::archive_or_mark_missing(record, imported, archive_and_mark(), std::nullopt);
      seconds = seconds_since(start);
      state.counters["missing"] = static_cast<double>(result.missing);
      state.counters["archived"] = static_cast<double>(result.archived);
      state.counters["marked"] = static_cast<double>(result.marked);
    }
    state.SetIterationTime(seconds);
    ours.push_back(seconds);
    bare.push_back(bare_updates(synced_fresh_db("housekeeping-bare.db"), imported, kBareUpdates));
    one_column.push_back(bare_updates(synced_fresh_db("housekeeping-bare.db"), imported, kOneColumnUpdate));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ours_s"] = median(ours);
  state.counters["bare_s"] = median(bare);
  state.counters["bare_one_column_s"] = median(one_column);
  state.counters["ratio"] = median(bare) > 0 ? median(ours) / median(bare) : 0.0;
  state.counters["goal_s"] = 0.7;
}

}  // namespace

BENCHMARK(BM_PqRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ArchiveOrMarkMissing90k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  g_dir = fs::path(tmp && *tmp ? tmp : "/tmp") / "trevanto-bench-pq";
  fs::create_directories(g_dir);
  g_db = bench::cached_cache_db(db_spec());
  g_gpx = g_dir / "pq.gpx";
  g_zip = g_dir / "pq.zip";
  if (!fs::exists(g_zip)) {
    bench::GeneratedGpxSpec spec;
    spec.caches = kPqCaches;
    bench::generate_pocket_query_gpx(g_gpx, spec);
    std::string error;
    auto zip = exports::ZipWriter::create(g_zip, {}, error);
    std::ifstream in(g_gpx, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!zip || !zip->open_entry("pq.gpx", error) || !zip->write(text.str(), error) || !zip->finish(error)) {
      fmt::print(stderr, "cannot write the archive: {}\n", error);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
