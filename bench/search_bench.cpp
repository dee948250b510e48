// Search and filter matching on a large database: 100,000 caches with about 5 KB of description each and
// 2,000,000 logs. The database is generated once into the build folder (bench/search_bench_data/) and
// reused by later runs. Figures: flushing the whole description queue (caches/s), a description match
// with a long and with a short term, and a log filter over all logs (milliseconds).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "db/description_index.h"
#include "db/schema.h"
#include "search/description_rules.h"
#include "search/log_filter.h"
#include "search/own_log_stats.h"
#include "sqlite/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

constexpr int kCaches = 100'000;
constexpr int kLogsPerCache = 20;  // 2,000,000 logs
constexpr std::size_t kLongDescriptionBytes = 5000;
constexpr const char* kDataVersion = "1";

// xorshift64*: fast and the same on every run.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
};

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out = {
        "der",       "die",     "das",       "und",     "ein",         "eine",     "am",       "im",
        "zum",       "weg",     "wald",      "baum",    "stein",       "dose",     "petling",  "brücke",
        "fluss",     "wiese",   "parkplatz", "straße",  "kirche",      "aussicht", "geocache", "cache",
        "the",       "and",     "with",      "from",    "forest",      "bridge",   "river",    "hidden",
        "container", "logbook", "trail",     "walk",    "Ä",           "über",     "schöne",   "kleine",
        "große",     "hinter",  "unter",     "neben",   "bitte",       "nicht",    "muggels",  "achtung",
        "zecken",    "winter",  "sommer",    "Hinweis", "Koordinaten", "Stage",    "Final"};
    // Synthetic words from syllables give a large, realistic vocabulary.
    const std::array<const char*, 24> syllables = {"ka",  "lo",   "mi", "ter", "sen", "bra", "ul",  "fe",
                                                   "gro", "nik",  "wa", "dor", "hei", "ste", "rü",  "pa",
                                                   "zu",  "schn", "ol", "be",  "ri",  "ko",  "tan", "me"};
    Random random{0x1234567ull};
    while (out.size() < 20'000) {
      std::string word;
      const std::size_t parts = 2 + random.below(3);
      for (std::size_t i = 0; i < parts; ++i) word += syllables[random.below(syllables.size())];
      out.push_back(std::move(word));
    }
    return out;
  }();
  return words;
}

void append_words(Random& random, std::string& out, std::size_t bytes, bool html) {
  const auto& words = vocabulary();
  std::size_t since_tag = 0;
  while (out.size() < bytes) {
    if (html && since_tag > 18 && random.chance(20)) {
      out += random.chance(50) ? "</p><p>" : "<br/>";
      since_tag = 0;
    }
    // Zipf-like: frequent words more often.
    const std::size_t rank = random.below(random.chance(60) ? 60 : words.size());
    out += words[rank];
    out += (html && random.chance(3)) ? "&nbsp;" : " ";
    ++since_tag;
  }
}

std::string long_description(Random& random, int i) {
  std::string out = "<p>";
  out.reserve(kLongDescriptionBytes + 64);
  if (i % 100 == 7) out += "Am alten Leuchtturm ";
  if (i % 10 == 3) out += "Die Dose ist magnetisch. ";
  append_words(random, out, kLongDescriptionBytes, true);
  out += "</p>";
  return out;
}

const std::array<const char*, 8> kLogTypes = {"Found it",   "Found it",         "Found it",
                                              "Found it",   "Found it",         "Didn't find it",
                                              "Write note", "Needs Maintenance"};

fs::path data_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  fs::path folder = (ec ? fs::current_path() : exe.parent_path()) / "search_bench_data";
  fs::create_directories(folder, ec);
  return folder;
}

void remove_database(const fs::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix, ec);
}

bool is_complete(const fs::path& path) {
  if (!fs::exists(path)) return false;
  auto connection = db::open_connection(path);
  try {
    return sqlite::get_metadata(connection.get(), "bench_data_version") == std::string(kDataVersion);
  } catch (const sqlite::DbError&) {
    return false;
  }
}

// The generated database: every cache queued for the description index, as after a first import.
fs::path base_database() {
  const fs::path path = data_folder() / "base.db";
  if (is_complete(path)) return path;
  const fs::path temp = data_folder() / "base.tmp.db";
  remove_database(temp);
  std::fprintf(stderr, "generating %s (once) ...\n", path.c_str());
  const auto start = std::chrono::steady_clock::now();
  {
    auto connection = db::open_connection(temp);
    sqlite3* handle = connection.get();
    db::init_schema(handle);
    sqlite::execute_script(
        handle, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF; PRAGMA cache_size = -400000;");
    sqlite::Transaction transaction(handle, "BEGIN");
    sqlite::Statement cache(
        handle,
        "INSERT INTO caches (gc_code, name, lat, lon, found, short_description, long_description, "
        "long_description_html) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)");
    sqlite::Statement log(handle,
                          "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    Random random;
    std::string text;
    std::int64_t log_id = 0;
    for (int i = 0; i < kCaches; ++i) {
      const std::string code = fmt::format("GC{:X}", 0x10000 + i);
      std::string short_text;
      append_words(random, short_text, 200, false);
      cache.reset();
      cache.bind(1, code).bind(2, fmt::format("Cache {}", i)).bind(3, 47.0 + random.below(500) / 100.0);
      cache.bind(4, 7.0 + random.below(700) / 100.0).bind(5, random.chance(30)).bind(6, short_text);
      cache.bind(7, long_description(random, i));
      cache.run();
      for (int k = 0; k < kLogsPerCache; ++k) {
        text.clear();
        if (random.chance(20)) text += "TFTC! ";
        append_words(random, text, 40 + random.below(260), false);
        log.reset();
        log.bind(1, fmt::format("L{}", ++log_id)).bind(2, code);
        log.bind(3, fmt::format("20{:02}-{:02}-{:02}T12:00:00Z", 10 + random.below(15), 1 + random.below(12),
                                1 + random.below(28)));
        log.bind(4, kLogTypes[random.below(kLogTypes.size())])
            .bind(5, fmt::format("Cacher{}", random.below(5000)));
        log.bind(6, text);
        log.run();
      }
    }
    sqlite::set_metadata(handle, "bench_data_version", kDataVersion);
    transaction.commit();
    sqlite::execute_script(handle, "PRAGMA journal_mode = WAL;");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "generated in %.1f s\n", seconds);
  remove_database(path);
  fs::rename(temp, path);
  return path;
}

// Copies the base database to `target`, flushes the whole queue and answers the
// seconds the flush took.
double flush_copy(const fs::path& target) {
  const fs::path base = base_database();
  remove_database(target);
  fs::copy_file(base, target, fs::copy_options::overwrite_existing);
  auto connection = db::open_connection(target);
  db::init_schema(connection.get());
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t indexed = search::flush_description_index(connection.get(), true);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (indexed != static_cast<std::uint64_t>(kCaches))
    std::fprintf(stderr, "unexpected: %llu caches indexed\n", static_cast<unsigned long long>(indexed));
  return elapsed;
}

// The base database with the whole queue flushed; `seconds` receives the flush time (and forces a new
// flush).
fs::path indexed_database(double* seconds = nullptr) {
  const fs::path path = data_folder() / "indexed.db";
  if (!seconds && fs::exists(path)) return path;
  const fs::path work = data_folder() / "flush.tmp.db";
  const double elapsed = flush_copy(work);
  if (seconds) *seconds = elapsed;
  remove_database(path);
  fs::rename(work, path);
  return path;
}

void BM_FlushWholeQueue(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    indexed_database(&seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["caches"] = kCaches;
  state.counters["caches_per_s"] = kCaches / seconds;
}
BENCHMARK(BM_FlushWholeQueue)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// AppState over the indexed database.
app::AppState& indexed_state() {
  static app::AppState* state = [] {
    auto* s = new app::AppState();
    s->record.connection = db::open_connection(indexed_database());
    db::init_schema(s->record.connection->get());
    return s;
  }();
  return *state;
}

std::vector<search::DescriptionFilterGroup> description_groups(const std::string& field,
                                                               const std::string& op,
                                                               const std::string& term) {
  return {{"and", {{field, op, term, "and"}}}};
}

void run_description(benchmark::State& state, const std::vector<search::DescriptionFilterGroup>& groups) {
  app::AppState& app_state = indexed_state();
  std::size_t matched = 0;
  for (auto _ : state) {
    auto codes = search::run_description_rules(app_state, groups);
    matched = codes.size();
    benchmark::DoNotOptimize(codes);
  }
  state.counters["matched"] = static_cast<double>(matched);
}

void BM_DescriptionRareTerm(benchmark::State& state) {
  run_description(state, description_groups("both", "contains", "leuchtturm"));
}
void BM_DescriptionCommonTerm(benchmark::State& state) {
  run_description(state, description_groups("long", "contains", "magnetisch"));
}
void BM_DescriptionFrequentTrigramTerm(benchmark::State& state) {
  run_description(state, description_groups("both", "contains", "die dose"));
}
void BM_DescriptionNegatedTerm(benchmark::State& state) {
  run_description(state, description_groups("both", "notContains", "leuchtturm"));
}
void BM_DescriptionTwoCharTerm(benchmark::State& state) {
  run_description(state, description_groups("both", "contains", "qx"));
}
void BM_DescriptionOneCharTerm(benchmark::State& state) {
  run_description(state, description_groups("long", "contains", "\u00e4"));
}
BENCHMARK(BM_DescriptionRareTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionCommonTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionFrequentTrigramTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionNegatedTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionTwoCharTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptionOneCharTerm)->Unit(benchmark::kMillisecond);

void run_logs(benchmark::State& state, const std::vector<search::LogFilterGroup>& groups) {
  app::AppState& app_state = indexed_state();
  std::size_t matched = 0;
  for (auto _ : state) {
    auto codes = search::run_log_filter(app_state, groups);
    matched = codes.size();
    benchmark::DoNotOptimize(codes);
  }
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["logs"] = static_cast<double>(kCaches) * kLogsPerCache;
}

void BM_LogFilterTextAllTypes(benchmark::State& state) {
  run_logs(state, {{"and", {{"brücke", "contains", "all", "and"}}}});
}
void BM_LogFilterTypeAndText(benchmark::State& state) {
  run_logs(state, {{"and", {{"tftc", "notContains", "Found it", "and"}}},
                   {"or", {{"", "contains", "Needs Maintenance", "and"}}}});
}
BENCHMARK(BM_LogFilterTextAllTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFilterTypeAndText)->Unit(benchmark::kMillisecond);

// The statistics tab's own-log figures over the whole database, beside the log filter above.
void BM_OwnLogStats(benchmark::State& state) {
  app::AppState& app_state = indexed_state();
  std::uint64_t logs = 0;
  for (auto _ : state) {
    auto stats = search::run_own_log_stats(app_state, std::nullopt, std::nullopt);
    logs = stats.total_logs;
    benchmark::DoNotOptimize(stats);
  }
  state.counters["found_logs"] = static_cast<double>(logs);
}
BENCHMARK(BM_OwnLogStats)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  sqlite::configure_sqlite_library();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
