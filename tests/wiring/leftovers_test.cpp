// What a killed process leaves behind is removed at the next start, and nothing else is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "db/schema.h"
#include "elevation/tile_maker.h"
#include "support/cmd_session.h"
#include "support/http_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "util/atomic_file.h"
#include "util/temporary_files.h"

namespace trevanto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names in `folder` that begin with `prefix`.
std::vector<std::string> names_with(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().native().starts_with(prefix)) out.push_back(it->path().filename().native());
  return out;
}

// A temporary made by a process that then dies without cleaning up.
void leave_temporary(const fs::path& registry, util::TemporaryPath::Kind kind, const fs::path& folder,
                     std::string_view prefix) {
  const pid_t child = ::fork();
  if (child == 0) {
    util::set_temporary_registry(registry);
    auto* leaked = new util::TemporaryPath(kind, folder, prefix);
    if (kind == util::TemporaryPath::Kind::File) std::ofstream(leaked->path().native() + "-wal") << "x";
    ::_exit(leaked->path().empty() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Leftovers, EveryKindIsRemovedAtTheNextStartAndNothingElse) {
  TempDir xdg, outside, tmp;
  const fs::path data = xdg.path() / "com.trevanto.app";
  const fs::path registry = data / "temporaries";
  const fs::path databases = data / "databases";
  fs::create_directories(databases);
  const std::string tmp_prefix(util::kTemporaryPrefix);
  struct Kind {
    const char* what;
    util::TemporaryPath::Kind kind;
    fs::path folder;
    std::string prefix;
  };
  const Kind kinds[] = {
      {"backup copy beside its target", util::TemporaryPath::Kind::File, outside.path(),
       tmp_prefix + "backup-"},
      {"new database before its commit", util::TemporaryPath::Kind::File, databases, tmp_prefix + "newdb-"},
      {"ZIP extraction folder", util::TemporaryPath::Kind::Folder, tmp.path(),
       std::string(util::kZipImportPrefix)},
  };
  for (const auto& k : kinds) leave_temporary(registry, k.kind, k.folder, k.prefix);
  for (const auto& k : kinds)
    ASSERT_EQ(names_with(k.folder, k.prefix).size(), k.kind == util::TemporaryPath::Kind::File ? 2u : 1u)
        << k.what;
  // A file's new content before its rename (an export, a macro, the settings).
  const pid_t writer = ::fork();
  if (writer == 0) {
    util::set_temporary_registry(registry);
    std::string error;
    auto* leaked =
        new std::optional<util::AtomicFile>(util::AtomicFile::create(outside.path() / "x.gpx", error));
    ::_exit(*leaked && (*leaked)->write("<gpx", error) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(names_with(outside.path(), tmp_prefix + "write-").size(), 1u);
  std::ofstream(data / "config.json.tmp-4242-0") << "{";
  // Not ours, or not to be touched: a user's file with a similar name, a link named like ours, and the
  // temporary of a process that still runs (this one).
  std::ofstream(outside.path() / "trevanto-tmp-notes.txt") << "mine";
  fs::create_symlink(outside.path() / "trevanto-tmp-notes.txt", outside.path() / (tmp_prefix + "link"));
  {
    std::ofstream(registry / "forged") << (outside.path() / (tmp_prefix + "link")).native() << "\n";
    std::ofstream(registry / "forged2") << (outside.path() / "trevanto-tmp-notes.txt").native() << "\n";
  }
  util::set_temporary_registry(registry);
  util::TemporaryPath live(util::TemporaryPath::Kind::File, outside.path(), tmp_prefix + "live-");
  ASSERT_FALSE(live.path().empty());

  CmdSession next(xdg.path(), {{"TMPDIR", tmp.path().string()}});
  ASSERT_TRUE(next.call("get_db_status").ok);
  for (const auto& k : kinds) EXPECT_EQ(names_with(k.folder, k.prefix), std::vector<std::string>{}) << k.what;
  EXPECT_EQ(names_with(outside.path(), tmp_prefix + "write-"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(outside.path() / "x.gpx"));
  EXPECT_EQ(names_with(data, "config.json.tmp-"), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(outside.path() / "trevanto-tmp-notes.txt"));
  EXPECT_TRUE(fs::is_symlink(outside.path() / (tmp_prefix + "link")));
  EXPECT_TRUE(fs::exists(live.path()));
  util::set_temporary_registry({});
}

// Polls until `found` holds (up to `limit`, for a loaded machine); false when it never did.
template <typename Found>
bool wait_for(Found found, std::chrono::minutes limit = std::chrono::minutes(2)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < give_up) {
    if (found()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A database of many caches with long descriptions (about 150 MB), written directly.
void fill_database(const fs::path& path, int caches) {
  sqlite::Connection c = db::open_connection(path);
  db::init_schema(c.get());
  sqlite::execute_script(
      c.get(),
      ("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(caches) +
       ") INSERT INTO caches (gc_code, name, lat, lon, long_description) SELECT 'GC' || x, 'Cache', 1, "
       "2, hex(randomblob(800)) FROM n; DELETE FROM cache_desc_pending;")
          .c_str());
}

// Kills trevanto-cmd in the middle of a backup, a ZIP import, a transfer into a new database and an export;
// the next start leaves nothing of them.
// Forked processes draw their names afresh: children that inherited their parent's random state would
// make the same note names, and all but the first temporary would go unrecorded.
TEST(Leftovers, ForkedProcessesRecordTemporariesOfTheirOwn) {
  TempDir data, first, second;
  const fs::path registry = data.path() / "temporaries";
  util::set_temporary_registry(registry);
  { util::TemporaryPath warm(util::TemporaryPath::Kind::File, data.path(), "warm-"); }
  util::set_temporary_registry({});
  leave_temporary(registry, util::TemporaryPath::Kind::File, first.path(), "same-");
  leave_temporary(registry, util::TemporaryPath::Kind::File, second.path(), "same-");
  EXPECT_EQ(names_with(registry, "").size(), 2u);
  const auto a = names_with(first.path(), "same-"), b = names_with(second.path(), "same-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a.front().substr(0, 17), b.front().substr(0, 17));
}

TEST(Leftovers, KilledCommandsLeaveNothingAfterTheNextStart) {
  TempDir xdg, outside, tmp;
  const std::map<std::string, std::string> env{{"TMPDIR", tmp.path().string()}};
  const fs::path databases = xdg.path() / "com.trevanto.app" / "databases";
  const std::string tmp_prefix(util::kTemporaryPrefix);
  fs::path source;
  {
    CmdSession s(xdg.path(), env);
    auto created = s.call("create_database", {{"name", "Quelle"}});
    ASSERT_TRUE(created.ok) << created.error();
    source = created.value["activePath"].get<std::string>();
  }
  fill_database(source, 100000);

  // A backup into a folder outside the data folder.
  {
    CmdSession s(xdg.path(), env);
    s.send(json{
        {"cmd", "backup_database"},
        {"args", {{"sourcePath", source.native()}, {"targetPath", (outside.path() / "copy.db").native()}}}}
               .dump());
    EXPECT_TRUE(wait_for([&] { return !names_with(outside.path(), tmp_prefix).empty(); }));
    s.kill();
  }
  EXPECT_FALSE(fs::exists(outside.path() / "copy.db"));
  // A ZIP import: its extraction folder lives in TMPDIR until the import ends.
  {
    std::string gpx =
        "<?xml version=\"1.0\"?><gpx xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">";
    for (int i = 0; i < 30000; ++i)
      gpx +=
          "<wpt lat=\"1\" lon=\"2\"><name>GCZ" + std::to_string(i) +
          "</name><groundspeak:cache><groundspeak:name>Z</groundspeak:name><groundspeak:long_description>" +
          std::string(500, 'z') + "</groundspeak:long_description></groundspeak:cache></wpt>";
    gpx += "</gpx>";
    write_zip(outside.path() / "pq.zip", {{"pq.gpx", gpx}});
    CmdSession s(xdg.path(), env);
    s.send(json{{"cmd", "import_gpx_files"}, {"args", {{"paths", {(outside.path() / "pq.zip").native()}}}}}
               .dump());
    EXPECT_TRUE(wait_for([&] { return !names_with(tmp.path(), util::kZipImportPrefix).empty(); }));
    s.kill();
  }
  // A transfer into a new database.
  {
    CmdSession s(xdg.path(), env);
    ASSERT_TRUE(s.call("open_database", {{"path", source.native()}}).ok);
    json codes = json::array();
    for (int i = 1; i <= 100000; ++i) codes.push_back("GC" + std::to_string(i));
    s.send(json{
        {"cmd", "transfer_caches_to_database"},
        {"args",
         {{"request",
           {{"mode", "copy"}, {"gcCodes", codes}, {"newTargetDbName", "Neu"}, {"conflictPolicy", "skip"}}}}}}
               .dump());
    EXPECT_TRUE(wait_for([&] { return !names_with(databases, tmp_prefix).empty(); }));
    s.kill();
  }
  EXPECT_FALSE(fs::exists(databases / "Neu.db"));
  // An export: its file's new content waits beside the target until the rename.
  {
    CmdSession s(xdg.path(), env);
    ASSERT_TRUE(s.call("open_database", {{"path", source.native()}}).ok);
    json codes = json::array();
    for (int i = 1; i <= 100000; ++i) codes.push_back("GC" + std::to_string(i));
    std::ofstream(outside.path() / "caches.gpx") << "old";
    s.send(json{{"cmd", "export_gpx_file"},
                {"args", {{"path", (outside.path() / "caches.gpx").native()}, {"gcCodes", codes}}}}
               .dump());
    EXPECT_TRUE(wait_for([&] { return !names_with(outside.path(), tmp_prefix + "write-").empty(); }));
    s.kill();
  }
  std::ifstream kept(outside.path() / "caches.gpx");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old")
      << "the user's file stays as it was";

  CmdSession next(xdg.path(), env);
  ASSERT_TRUE(next.call("get_db_status").ok);
  EXPECT_EQ(names_with(outside.path(), tmp_prefix), std::vector<std::string>{});
  EXPECT_EQ(names_with(tmp.path(), util::kZipImportPrefix), std::vector<std::string>{});
  EXPECT_EQ(names_with(databases, tmp_prefix), std::vector<std::string>{});
  EXPECT_EQ(names_with(xdg.path() / "com.trevanto.app" / "temporaries", ""), std::vector<std::string>{});
  // The name of the database that was never made can be used.
  auto created = next.call("create_database", {{"name", "Neu"}});
  EXPECT_TRUE(created.ok) << created.error();
}

// Kills trevanto-cmd while it stores downloaded elevation tiles, each time once a tile's new file exists:
// the next start removes what the kill left, and stored tiles stay.
TEST(Leftovers, KilledTileDownloadsLeaveNothingAfterTheNextStart) {
  TempDir xdg;
  constexpr int kTiles = 8;
  constexpr int kKills = 10;
  testing::HttpFixture server;
  // Plain three-arc-second tiles of noise: each is compressed and written by the store.
  const std::string tile = testing::make_hgt(1201, [](std::size_t r, std::size_t c) {
    return static_cast<std::int16_t>((r * 7919 + c * 104729 + (r * c) % 977) % 3000);
  });
  json codes = json::array();
  std::string rows;
  for (int i = 0; i < kTiles; ++i) {
    server.route("/TRVN/dem/N4" + std::to_string(i) + "/N4" + std::to_string(i) + "E008.hgt.gz", {200, tile});
    codes.push_back("GCT" + std::to_string(i));
    rows += std::string(rows.empty() ? "" : ", ") + "('GCT" + std::to_string(i) + "', 't', 4" +
            std::to_string(i) + ".5, 8.5, '2024')";
  }
  const std::map<std::string, std::string> env{{"TREVANTO_DEM_SOURCE_1", server.base()},
                                               {"TREVANTO_DEM_SOURCE_2", server.base() + "/none"}};
  const fs::path tiles = xdg.path() / "com.trevanto.app" / "dem_tiles";
  const std::string tmp_prefix(util::kTemporaryPrefix);
  fs::path db;
  {
    CmdSession s(xdg.path(), env);
    auto created = s.call("create_database", {{"name", "Hoehen"}});
    ASSERT_TRUE(created.ok) << created.error();
    db = created.value["activePath"].get<std::string>();
    sqlite::Connection c = db::open_connection(db);
    sqlite::execute_script(
        c.get(), ("INSERT INTO caches (gc_code, name, lat, lon, imported_at) VALUES " + rows).c_str());
  }
  auto stored = [&] {
    std::size_t n = 0;
    for (const auto& name : names_with(tiles, "N4")) n += name.ends_with(".hgt.gz");
    return n;
  };
  int caught = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    CmdSession s(xdg.path(), env);
    ASSERT_TRUE(s.call("get_db_status").ok);
    EXPECT_EQ(names_with(tiles, tmp_prefix), std::vector<std::string>{}) << "removed at the start";
    for (const auto& name : names_with(tiles, "N4")) fs::remove(tiles / name);
    s.send(json{{"cmd", "fetch_elevations"}, {"args", {{"request", {{"gcCodes", codes}}}}}}.dump());
    EXPECT_TRUE(wait_for([&] { return !names_with(tiles, tmp_prefix).empty() || stored() == kTiles; }));
    s.kill();
    caught += names_with(tiles, tmp_prefix).empty() ? 0 : 1;
  }
  CmdSession next(xdg.path(), env);
  ASSERT_TRUE(next.call("get_db_status").ok);
  EXPECT_EQ(names_with(tiles, tmp_prefix), std::vector<std::string>{});
  EXPECT_EQ(names_with(xdg.path() / "com.trevanto.app" / "temporaries", ""), std::vector<std::string>{});
  EXPECT_GT(caught, 0) << "no kill came while a tile was written";
  std::printf("tile store kills: %d, leaving a temporary: %d, left after the next start: 0\n", kKills,
              caught);
  // A complete fetch afterwards stores every tile and leaves no temporary either.
  auto answer = next.call("fetch_elevations", {{"request", {{"gcCodes", codes}}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(stored(), static_cast<std::size_t>(kTiles));
  EXPECT_EQ(names_with(tiles, tmp_prefix), std::vector<std::string>{});
}

std::int64_t count_caches(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  sqlite::Statement count(c.get(), "SELECT COUNT(*) FROM caches");
  count.step();
  return sqlite3_column_int64(count.get(), 0);
}

// A move into a new database killed once the target has its name (its commit is done, the source not yet
// emptied): the next start leaves no temporary, and the same move again ends with every cache in the
// target only.
TEST(Leftovers, AKilledMoveIsFinishedByTheNextMove) {
  TempDir xdg, tmp;
  const std::map<std::string, std::string> env{{"TMPDIR", tmp.path().string()}};
  const fs::path databases = xdg.path() / "com.trevanto.app" / "databases";
  constexpr int kCaches = 20000;
  fs::path source;
  {
    CmdSession s(xdg.path(), env);
    auto created = s.call("create_database", {{"name", "Quelle"}});
    ASSERT_TRUE(created.ok) << created.error();
    source = created.value["activePath"].get<std::string>();
  }
  fill_database(source, kCaches);
  json codes = json::array();
  for (int i = 1; i <= kCaches; ++i) codes.push_back("GC" + std::to_string(i));
  const json move{
      {"cmd", "transfer_caches_to_database"},
      {"args",
       {{"request",
         {{"mode", "move"}, {"gcCodes", codes}, {"newTargetDbName", "Neu"}, {"conflictPolicy", "skip"}}}}}};
  {
    CmdSession s(xdg.path(), env);
    ASSERT_TRUE(s.call("open_database", {{"path", source.native()}}).ok);
    s.send(move.dump());
    // Reading, writing and indexing the target come first: on a loaded machine that takes its time.
    ASSERT_TRUE(wait_for([&] { return fs::exists(databases / "Neu.db"); }, std::chrono::minutes(10)));
    s.kill();
  }
  const std::int64_t left_in_source = count_caches(source);
  EXPECT_EQ(count_caches(databases / "Neu.db"), kCaches);
  RecordProperty("left_in_source_after_kill", std::to_string(left_in_source));
  // The source's deletion is one transaction: all of them, or none when it came after the kill.
  ASSERT_TRUE(left_in_source == kCaches || left_in_source == 0) << left_in_source;
  if (left_in_source == 0) return;  // the kill came after the whole move: nothing to finish

  CmdSession next(xdg.path(), env);
  ASSERT_TRUE(next.call("open_database", {{"path", source.native()}}).ok);
  EXPECT_EQ(names_with(databases, std::string(util::kTemporaryPrefix)), std::vector<std::string>{});
  auto answer = next.raw(move.dump());
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["deletedFromSource"], left_in_source);
  EXPECT_EQ(answer.value["copied"], 0);
  EXPECT_EQ(count_caches(source), 0);
  EXPECT_EQ(count_caches(databases / "Neu.db"), kCaches);
}

}  // namespace
}  // namespace trevanto::testing
