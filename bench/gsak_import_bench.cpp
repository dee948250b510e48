// GSAK database import: reading a GSAK file of 20,000 caches (memos, 3 logs and 1 waypoint each) into
// records, and the whole import_gsak_database work into a fresh cache database (writer and index).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "import/gsak_import.h"
#include "import/gsak_reader.h"
#include "wiring/setup.h"

namespace {

using namespace trevanto;
namespace fs = std::filesystem;

constexpr int kCaches = 20000;

void exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

struct GsakFile {
  fs::path dir;
  std::string path;

  GsakFile() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trevanto-bench-XXXXXX";
    dir = mkdtemp(templ.data());
    path = (dir / "sqlite.db3").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "CREATE TABLE Caches (Code TEXT, CacheId TEXT, Name TEXT, CacheType TEXT, Container TEXT, "
         "Difficulty, "
         "Terrain, FavPoints, Latitude TEXT, Longitude TEXT, PlacedBy TEXT, OwnerName TEXT, OwnerId TEXT, "
         "PlacedDate TEXT, Country TEXT, State TEXT, Archived, TempDisabled, Status TEXT, Found, ShortHtm, "
         "LongHtm, Symbol TEXT, UserData TEXT, User2 TEXT, User3 TEXT, User4 TEXT, HasCorrected, "
         "LatOriginal TEXT, LonOriginal TEXT, FoundByMeDate TEXT, Elevation, Resolution TEXT, UserFlag);"
         "CREATE TABLE CacheMemo (Code TEXT, ShortDescription TEXT, LongDescription TEXT, Hints TEXT, Url "
         "TEXT, "
         "GcNote TEXT);"
         "CREATE TABLE Attributes (aCode TEXT, aId, aInc);"
         "CREATE TABLE Logs (lParent TEXT, lLogId, lType TEXT, lBy TEXT, lDate TEXT, lTime TEXT, lLat TEXT, "
         "lLon TEXT, lEncoded, lownerid);"
         "CREATE TABLE LogMemo (lParent TEXT, lLogId, lText TEXT);"
         "CREATE TABLE Waypoints (cParent TEXT, cCode TEXT, cPrefix TEXT, cName TEXT, cType TEXT, cLat TEXT, "
         "cLon TEXT);"
         "CREATE TABLE WayMemo (cParent TEXT, cCode TEXT, cComment TEXT, cUrl TEXT);"
         "BEGIN");
    std::string long_text(900, 'x');
    for (int i = 0; i < kCaches; ++i) {
      std::string code = fmt::format("GC{:05X}", 0x10000 + i);
      exec(db,
           fmt::format(
               "INSERT INTO Caches VALUES ('{0}', '{1}', 'Cache {1}', 'T', 'Small', 2, 1.5, {2}, '{3:.5f}', "
               "'{4:.5f}', 'Owner', 'Owner', '42', '2015-06-01', 'Germany', 'Bayern', 0, 0, 'A', {5}, 1, 1, "
               "'Geocache', '', '', '', '', 0, '', '', '', 500, '', 0);"
               "INSERT INTO CacheMemo VALUES ('{0}', 'Kurz {1}', '<p>{6}</p>', 'Hinweis', 'https://x/{0}', "
               "'');"
               "INSERT INTO Attributes VALUES ('{0}', 1, 1), ('{0}', 8, 1);"
               "INSERT INTO Logs VALUES ('{0}', {7}, 'Found it', 'Finder', '2024-05-01', '10:00:00', '', '', "
               "0, 99), ('{0}', {8}, 'Write note', 'Finder', '2024-04-01', '', '', '', 0, 98), "
               "('{0}', {9}, 'Didn''t find it', 'Finder', '2024-03-01', '', '', '', 0, 97);"
               "INSERT INTO LogMemo VALUES ('{0}', {7}, 'TFTC'), ('{0}', {8}, 'Note'), ('{0}', {9}, 'DNF');"
               "INSERT INTO Waypoints VALUES ('{0}', 'PK{10}', 'PK', 'Parking', 'Parking Area', '48.1', "
               "'11.5');",
               code, i, i % 40, 47 + (i % 1000) / 1000.0, 11 + (i / 1000) / 100.0, i % 3 == 0 ? 1 : 0,
               long_text, 3 * i + 1, 3 * i + 2, 3 * i + 3, code.substr(2)));
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
  }
  ~GsakFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

GsakFile& gsak_file() {
  static GsakFile file;
  return file;
}

void BM_GsakRead(benchmark::State& state) {
  const std::string& path = gsak_file().path;
  for (auto _ : state) benchmark::DoNotOptimize(import::read_gsak_database(path));
  state.SetItemsProcessed(state.iterations() * kCaches);
}
BENCHMARK(BM_GsakRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GsakImportIntoNewDatabase(benchmark::State& state) {
  GsakFile& file = gsak_file();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path data = file.dir / fmt::format("data{}", run);
    fs::path target = file.dir / fmt::format("target{}.db", run++);
    app::HeadlessApp app;
    wiring::setup_core(app, data);
    auto& record = app.states().find<app::AppState>()->record;
    record.connection = db::open_connection(target);
    db::init_schema(record.connection->get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(import::run_gsak_import(app, file.path));
  }
  state.SetItemsProcessed(state.iterations() * kCaches);
}
BENCHMARK(BM_GsakImportIntoNewDatabase)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
