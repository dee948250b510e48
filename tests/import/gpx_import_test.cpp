// import_gpx_files through the dispatcher, on a real database file.
#include "import/gpx_import.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "app/managed_states.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "util/error.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::import {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(TREVANTO_FIXTURES) / "gpx";

std::string gpx(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" "
         "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">" +
         body + "</gpx>";
}

std::string cache_wpt(const std::string& code, const std::string& extra = "",
                      const std::string& lat = "52.5") {
  return "<wpt lat=\"" + lat + "\" lon=\"13.4\"><name>" + code + "</name>" + extra +
         "<groundspeak:cache id=\"1\"><groundspeak:name>Cache " + code +
         "</groundspeak:name><groundspeak:long_description html=\"True\">&lt;p&gt;Text of " + code +
         "&lt;/p&gt;</groundspeak:long_description><groundspeak:logs><groundspeak:log id=\"" + code +
         "1\"><groundspeak:type>Found "
         "it</groundspeak:type></groundspeak:log></groundspeak:logs></groundspeak:cache></wpt>";
}

std::string waypoint_wpt(const std::string& code, const std::string& name, const std::string& lat = "1") {
  return "<wpt lat=\"" + lat + "\" lon=\"2\"><name>" + code + "</name><desc>" + name +
         "</desc><type>Waypoint|Reference Point</type></wpt>";
}

class GpxImportTest : public ::testing::Test {
 protected:
  GpxImportTest() {
    wiring::setup_core(app, dir / "data");
    wiring::register_all_commands(dispatcher);
    open_database();
  }
  ~GpxImportTest() override { dispatcher.drain(); }

  app::AppState& state() { return *app.states().find<app::AppState>(); }
  sqlite3* db() { return state().record.connection->get(); }
  void open_database() {
    state().record.connection.emplace(db::open_connection(dir / "caches.db"));
    db::init_schema(db());
  }

  fs::path write(const std::string& name, const std::string& text) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  app::Outcome import(std::vector<std::string> paths, Json extra = Json::object()) {
    Json args = extra;
    args["paths"] = paths;
    return app::call_and_wait(dispatcher, app, "import_gpx_files", args);
  }
  Json import_ok(std::vector<std::string> paths, Json extra = Json::object()) {
    const auto outcome = import(std::move(paths), std::move(extra));
    EXPECT_TRUE(outcome.ok) << outcome.text;
    return outcome.ok ? Json::parse(outcome.text) : Json();
  }

  std::optional<std::string> text(const std::string& sql) {
    sqlite::Statement s(db(), sql);
    if (!s.step()) return std::nullopt;
    return s.column_text_opt(0);
  }
  std::int64_t number(const std::string& sql) {
    sqlite::Statement s(db(), sql);
    EXPECT_TRUE(s.step()) << sql;
    return s.column_int64(0);
  }
  // Every row of the four tables, without the import times and the row ids of attributes (which are
  // replaced as a whole when a cache brings its attributes).
  std::string dump() {
    std::string out;
    for (const char* sql :
         {"SELECT * FROM caches ORDER BY id", "SELECT * FROM cache_logs ORDER BY id",
          "SELECT gc_code, attribute_id, inc, name FROM cache_attributes ORDER BY gc_code, attribute_id",
          "SELECT * FROM waypoints ORDER BY id"}) {
      sqlite::Statement s(db(), sql);
      while (s.step()) {
        for (int c = 0; c < s.column_count(); ++c) {
          const std::string name = sqlite3_column_name(s.get(), c);
          if (name == "imported_at" || name == "updated_at") continue;
          out += s.column_text_opt(c).value_or("NULL") + "|";
        }
        out += "\n";
      }
    }
    return out;
  }

  testing::TempDir dir;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
};

TEST_F(GpxImportTest, RealFixturesAreStoredAsTheyAreInTheFiles) {
  const auto summary = import_ok({(kFixtures / "GCGCA8.gpx").string(), (kFixtures / "GC7FA4.gpx").string(),
                                  (kFixtures / "geocaching.gpx").string()});
  EXPECT_EQ(summary["filesProcessed"], 3);
  EXPECT_EQ(summary["imported"], 11);
  EXPECT_EQ(summary["updated"], 0);
  EXPECT_EQ(summary["logsImported"], 30);
  EXPECT_EQ(summary["skipped"], 0);
  EXPECT_EQ(summary["totalInDb"], 11);
  EXPECT_EQ(summary["warnings"], Json::array());
  EXPECT_FALSE(summary.contains("housekeeping"));

  EXPECT_EQ(text("SELECT name || '|' || cache_type || '|' || container || '|' || difficulty || '|' || "
                 "terrain || '|' || "
                 "available || '|' || archived || '|' || state || '|' || owner_id || '|' || placed_date || "
                 "'|' || url "
                 "FROM caches WHERE gc_code = 'GCGCA8'"),
            "Oozy rat in a sanitary zoo|Unknown Cache|Not chosen|3.0|2.0|0|1|Tennessee|32733|2003-06-29|"
            "https://www.geocaching.com/geocache/GCGCA8");
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_attributes WHERE gc_code = 'GCGCA8'"), 8);
  EXPECT_EQ(text("SELECT inc || name FROM cache_attributes WHERE gc_code = 'GCGCA8' AND attribute_id = 24"),
            "0Wheelchair accessible");
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_logs WHERE gc_code = 'GCGCA8' AND log_type = 'Found it'"), 13);
  EXPECT_EQ(text("SELECT log_date || '|' || finder_id FROM cache_logs WHERE log_id = '732879189'"),
            "2017-11-11T01:44:14Z|32733");
  EXPECT_EQ(text("SELECT name || '|' || lon || '|' || state FROM caches WHERE gc_code = 'GC7FA4'"),
            "Points géodésiques du Québec|-73.0|Quebec");
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_logs WHERE gc_code = 'GC7FA4' AND log_lat IS NOT NULL"), 5);
  EXPECT_EQ(text("SELECT gpx_desc || '|' || container FROM caches WHERE gc_code = 'GC1A37'"),
            "The Troll by a182pilot & Family|Unknown");
  // The descriptions went into the full-text index.
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_desc_pending"), 0);
  EXPECT_EQ(text("SELECT c.gc_code FROM cache_desc_fts f JOIN caches c ON c.id = f.rowid "
                 "WHERE f.long_plain LIKE '%too bad i hid a boot%'"),
            "GCGCA8");
}

TEST_F(GpxImportTest, ReimportCountsUpdatesAndChangesNothingElse) {
  const std::vector<std::string> files = {(kFixtures / "GCGCA8.gpx").string(),
                                          (kFixtures / "merged_GC7FA4_GCGCA8_gpsbabel_gpx11.gpx").string()};
  import_ok(files);
  const auto before = dump();
  const auto summary = import_ok(files);
  EXPECT_EQ(summary["imported"], 0);
  EXPECT_EQ(summary["updated"], 3);
  EXPECT_EQ(summary["logsImported"], 0);
  EXPECT_EQ(summary["logsUpdated"], 55);
  EXPECT_EQ(summary["totalInDb"], 2);
  EXPECT_EQ(dump(), before);
}

TEST_F(GpxImportTest, OlderFileUpdatesTheCache) {
  import_ok({(kFixtures / "GCGCA8.gpx").string()});
  const auto summary = import_ok({(kFixtures / "GCGCA8-2005.gpx").string()});
  EXPECT_EQ(summary["updated"], 1);
  EXPECT_EQ(text("SELECT available || archived || encoded_hints FROM caches"), "10There Is No Hint");
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_attributes"),
            8);  // the old file has none: the stored ones stay
  EXPECT_EQ(summary["logsImported"].get<int>() + summary["logsUpdated"].get<int>(), 8);
  EXPECT_GT(summary["logsUpdated"].get<int>(), 0);  // the logs both downloads share
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_logs"), 25 + summary["logsImported"].get<int>());
}

TEST_F(GpxImportTest, WriterFailureInSecondFileKeepsTheFirstFile) {
  sqlite::execute_script(db(),
                         "CREATE TRIGGER fail_cache BEFORE INSERT ON caches WHEN NEW.gc_code = 'GCBAD' "
                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  const auto first = write("first.gpx", gpx(cache_wpt("GC1") + cache_wpt("GC2")));
  const auto second = write("second.gpx", gpx(cache_wpt("GC3") + cache_wpt("GCBAD")));
  const auto outcome = import({first.string(), second.string()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Fehler beim Speichern von 'GCBAD': disk says no");
  EXPECT_EQ(text("SELECT group_concat(gc_code) FROM caches"), "GC1,GC2");
  std::ifstream log(dir / "data" / "error.log");
  std::stringstream content;
  content << log.rdbuf();
  EXPECT_NE(content.str().find("import.gpx"), std::string::npos);
  EXPECT_NE(content.str().find("disk says no"), std::string::npos);
}

TEST_F(GpxImportTest, UnreadableFilesAreWarningsAndTheRunGoesOn) {
  const auto a = write("a.gpx", gpx(cache_wpt("GC1")));
  const auto broken = write("broken.gpx", "<gpx><wpt lat=\"1\" lon=\"1\"><name>GCX</name></gpx>");
  const auto c = write("c.gpx", gpx(cache_wpt("GC3") + "<wpt lat=\"NaN\" lon=\"1\"><name>GC4</name></wpt>"));
  const auto summary = import_ok({a.string(), broken.string(), c.string(), (dir / "missing.gpx").string()});
  EXPECT_EQ(summary["filesProcessed"], 2);
  EXPECT_EQ(summary["imported"], 2);
  EXPECT_EQ(summary["skipped"], 1);
  ASSERT_EQ(summary["warnings"].size(), 2u);
  EXPECT_TRUE(summary["warnings"][0].get<std::string>().starts_with("Ungültiges GPX/XML-Format: "))
      << summary["warnings"][0];
  EXPECT_EQ(summary["warnings"][1], "Datei '" + (dir / "missing.gpx").string() +
                                        "' konnte nicht gelesen werden: No such file or directory");
  EXPECT_EQ(number("SELECT COUNT(*) FROM caches WHERE gc_code = 'GCX'"), 0);
}

TEST_F(GpxImportTest, MainFilesBeforeWaypointFiles) {
  // The waypoint file names its parent, which only a later file brings: read in the sorted order the
  // parent exists when its corrected-coordinate waypoint arrives.
  const auto a = write("a_wpts.gpx", gpx(waypoint_wpt("OR0001", "Original Coordinates")));
  const auto b = write("b.gpx", gpx(cache_wpt("GC0001")));
  const auto c = write("c-wpts.GPX", gpx(waypoint_wpt("PK0002", "Parking")));
  const auto d = write("d.gpx", gpx(cache_wpt("GC0002")));
  app.clear_events();
  const auto summary = import_ok({a.string(), b.string(), c.string(), d.string()});
  EXPECT_EQ(summary["waypointsImported"], 2);
  std::vector<std::string> parsed;
  for (const auto& e : app.events()) {
    const auto payload = Json::parse(e.payload);
    if (e.name == "transfer-progress" && payload["stage"] == "parsing") parsed.push_back(payload["label"]);
  }
  EXPECT_EQ(parsed, (std::vector<std::string>{"b.gpx", "d.gpx", "a_wpts.gpx", "c-wpts.GPX"}));
  EXPECT_EQ(number("SELECT has_corrected_coords FROM caches WHERE gc_code = 'GC0001'"), 1);
  EXPECT_EQ(number("SELECT has_corrected_coords FROM caches WHERE gc_code = 'GC0002'"), 0);
}

TEST_F(GpxImportTest, ProgressEvents) {
  const auto a = write("one.gpx", gpx(cache_wpt("GC1") + waypoint_wpt("PK0001", "Parking")));
  app.clear_events();
  import_ok({a.string()});
  std::vector<Json> events;
  for (const auto& e : app.events()) {
    if (e.name == "transfer-progress") events.push_back(Json::parse(e.payload));
  }
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(
      events[0].dump(),
      R"({"current":0,"fileIndex":1,"fileTotal":1,"kind":"import","label":"one.gpx","stage":"parsing","total":0})");
  bool saved_all = false;
  for (const auto& e : events) saved_all |= e["stage"] == "saving" && e["current"] == 1 && e["total"] == 1;
  EXPECT_TRUE(saved_all);
}

TEST_F(GpxImportTest, ZipArchives) {
  const auto archive = dir / "pq.ZIP";
  testing::write_zip(archive, {{"123_wpts.gpx", gpx(waypoint_wpt("PK0001", "Parking"))},
                               {"sub/123.gpx", gpx(cache_wpt("GC0001") + cache_wpt("GC0002"))},
                               {"__MACOSX/sub/._123.gpx", "junk"}});
  const auto empty = dir / "nothing.zip";
  testing::write_zip(empty, {{"readme.txt", "x"}});
  std::ofstream(dir / "bad.zip") << "not a zip";
  // A temporary folder of this test's own, so that other processes' imports cannot be mistaken for ours.
  const auto tmp = dir / "tmp";
  fs::create_directories(tmp);
  const char* outer = std::getenv("TMPDIR");
  const std::optional<std::string> outer_tmp = outer ? std::optional<std::string>(outer) : std::nullopt;
  ::setenv("TMPDIR", tmp.c_str(), 1);
  app.clear_events();
  const auto summary = import_ok({archive.string(), empty.string(), (dir / "bad.zip").string()});
  EXPECT_EQ(summary["filesProcessed"], 2);
  EXPECT_EQ(summary["imported"], 2);
  EXPECT_EQ(summary["waypointsImported"], 1);
  ASSERT_EQ(summary["warnings"].size(), 2u);
  EXPECT_EQ(summary["warnings"][0], "nothing.zip: Keine GPX-Dateien im ZIP-Archiv gefunden.");
  EXPECT_TRUE(summary["warnings"][1].get<std::string>().starts_with("bad.zip: Ungültiges ZIP-Archiv: "));
  std::vector<std::string> labels;
  for (const auto& e : app.events()) {
    const auto payload = Json::parse(e.payload);
    if (payload["stage"] == "parsing") labels.push_back(payload["label"]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"pq.ZIP / 123.gpx", "pq.ZIP / 123_wpts.gpx"}));
  // The extraction folders are gone.
  for (const auto& entry : fs::directory_iterator(tmp)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("trevanto-zip-import-")) << entry.path();
  }
  if (outer_tmp) {
    ::setenv("TMPDIR", outer_tmp->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST_F(GpxImportTest, BrowserFavoritePointsOnlyForTheMatchingCode) {
  const auto file =
      write("GC0001.gpx", gpx(cache_wpt("GC0001", "<extensions><FavPoints>3</FavPoints></extensions>")));
  struct Case {
    const char* name;
    Json args;
    std::int64_t expected;
  } cases[] = {
      {"other letter case",
       {{"fromBrowser", true}, {"pageFavoritePoints", 57}, {"pageFavoriteGcCode", "gc0001"}},
       57},
      {"other cache",
       {{"fromBrowser", true}, {"pageFavoritePoints", 58}, {"pageFavoriteGcCode", "GC9999"}},
       3},
      {"no code", {{"fromBrowser", true}, {"pageFavoritePoints", 59}, {"pageFavoriteGcCode", nullptr}}, 3},
      {"not from browser",
       {{"fromBrowser", false}, {"pageFavoritePoints", 60}, {"pageFavoriteGcCode", "GC0001"}},
       3},
  };
  for (const auto& c : cases) {
    import_ok({file.string()}, c.args);
    EXPECT_EQ(number("SELECT favorite_points FROM caches"), c.expected) << c.name;
  }
  // Two files: not a single-cache download.
  const auto other = write("other.gpx", gpx(cache_wpt("GC0002")));
  import_ok({file.string(), other.string()},
            {{"fromBrowser", true}, {"pageFavoritePoints", 61}, {"pageFavoriteGcCode", "GC0001"}});
  EXPECT_EQ(number("SELECT favorite_points FROM caches WHERE gc_code = 'GC0001'"), 3);
  // Switched off in the settings.
  state().record.config.scrape_favorite_points = false;
  import_ok({file.string()},
            {{"fromBrowser", true}, {"pageFavoritePoints", 62}, {"pageFavoriteGcCode", "GC0001"}});
  EXPECT_EQ(number("SELECT favorite_points FROM caches WHERE gc_code = 'GC0001'"), 3);
}

TEST_F(GpxImportTest, BrowserSnapshotsOfTheActiveTab) {
  auto& browser = *app.states().find<app::BrowserState>();
  {
    std::lock_guard lock(browser.tabs_mutex);
    app::BrowserTab tab;
    tab.id = 4;
    tab.favorite_snapshot = app::PageFavoriteSnapshot{"GC0001", 41};
    tab.personal_note_snapshot = app::PagePersonalNoteSnapshot{"solved: N 52", "GC0001"};
    browser.tabs.tabs.push_back(tab);
    browser.tabs.active_tab_id = 4;
  }
  state().record.config.scrape_personal_note = true;
  const auto file = write("a.gpx", gpx(cache_wpt("GC0001")));
  import_ok({file.string()}, {{"fromBrowser", true}});
  EXPECT_EQ(text("SELECT favorite_points || '|' || personal_note FROM caches"), "41|solved: N 52");
  std::ifstream log(dir / "data" / "browser_debug.log");
  std::stringstream content;
  content << log.rdbuf();
  EXPECT_NE(content.str().find("applying scraped favorite_points=41 to single-cache GPX GC0001"),
            std::string::npos);
  EXPECT_NE(content.str().find("applying scraped personal_note to single-cache GPX GC0001"),
            std::string::npos);

  // A cache with a note of its own keeps it.
  const auto own =
      write("b.gpx", gpx(cache_wpt("GC0001", "<extensions><GcNote>file note</GcNote></extensions>")));
  import_ok({own.string()}, {{"fromBrowser", true}});
  EXPECT_EQ(text("SELECT personal_note FROM caches"), "file note");
}

TEST_F(GpxImportTest, EmptyPathsAndNoDatabase) {
  const auto summary = import_ok({});
  EXPECT_EQ(
      summary,
      Json::parse(R"({"filesProcessed":0,"imported":0,"logsImported":0,"logsUpdated":0,"skipped":0,)"
                  R"("totalInDb":0,"updated":0,"waypointsImported":0,"waypointsUpdated":0,"warnings":[]})"));
  state().record.connection.reset();
  const auto file = write("a.gpx", gpx(cache_wpt("GC1")));
  const auto outcome = import({file.string()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  const auto bad = app::call_and_wait(dispatcher, app, "import_gpx_files", Json{{"paths", "a.gpx"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.text.starts_with("invalid args `paths` for command `import_gpx_files`")) << bad.text;
}

TEST_F(GpxImportTest, BrokenFileWithoutDatabaseIsAWarning) {
  // The file is found broken before anything would be written, so the missing database does not matter.
  state().record.connection.reset();
  const auto body = gpx(cache_wpt("GC1") + cache_wpt("GC2"));
  const auto broken = write("broken.gpx", body.substr(0, body.size() - 10));
  const auto summary = import_ok({broken.string()});
  EXPECT_EQ(summary["filesProcessed"], 0);
  ASSERT_EQ(summary["warnings"].size(), 1u);
  EXPECT_TRUE(summary["warnings"][0].get<std::string>().starts_with("Ungültiges GPX/XML-Format: "))
      << summary;
}

TEST_F(GpxImportTest, SummaryKeysInOrder) {
  const auto file = write("a.gpx", gpx(cache_wpt("GC1")));
  const auto outcome = import({file.string()});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text,
            R"({"filesProcessed":1,"imported":1,"updated":0,"waypointsImported":0,"waypointsUpdated":0,)"
            R"("logsImported":1,"logsUpdated":0,"skipped":0,"totalInDb":1,"warnings":[]})");
}

TEST_F(GpxImportTest, LargeFilesWrittenWhileReadGiveTheSameDatabase) {
  std::string body;
  for (int i = 0; i < 30; ++i) body += cache_wpt(fmt::format("GC{:04}", i));
  body += waypoint_wpt("OR0003", "Original Coordinates", "7") +
          waypoint_wpt("KK0004", "korrigierte Koordinaten") +
          waypoint_wpt("OR0003X", "original coordinates", "9") + waypoint_wpt("PK0005", "Parking");
  // A code twice in the file, the second record with original coordinates of its own: they win over the
  // original-coordinates waypoint, which only fills in for the first record.
  body += cache_wpt("GC0006", "<extensions><LatBeforeCorrect>3.5</LatBeforeCorrect></extensions>") +
          waypoint_wpt("OR0006", "Original Coordinates", "8");
  const auto file = write("big.gpx", gpx(body));
  // A stored cache with solved coordinates: the file's corrected-coordinate waypoint marks it again.
  const char* solved =
      "INSERT INTO caches (gc_code, name, lat, lon, has_corrected_coords) VALUES ('GC0004', 'x', 1, 1, 1);"
      "INSERT INTO caches (gc_code, name, lat, lon, has_corrected_coords) VALUES ('GC0005', 'x', 1, 1, 1)";
  sqlite::execute_script(db(), solved);
  GpxImportArgs args;
  args.paths = {file.string()};
  const auto buffered = run_gpx_import(app, args, kWriteAfterReading);
  const auto expected = dump();

  state().record.connection.reset();
  fs::remove(dir / "caches.db");
  open_database();
  sqlite::execute_script(db(), solved);
  const auto streamed = run_gpx_import(app, args, 100);  // written while read after the first 100 bytes
  EXPECT_EQ(dump(), expected);
  EXPECT_EQ(serialize_import_summary(streamed), serialize_import_summary(buffered));
  EXPECT_EQ(text("SELECT orig_lat || ',' || has_corrected_coords FROM caches WHERE gc_code = 'GC0003'"),
            "7.0,1");
  EXPECT_EQ(text("SELECT IFNULL(orig_lat, 'NULL') || ',' || has_corrected_coords FROM caches WHERE gc_code = "
                 "'GC0004'"),
            "NULL,1");
  EXPECT_EQ(text("SELECT lat || ',' || lon FROM caches WHERE gc_code = 'GC0004'"), "52.5,13.4");
  EXPECT_EQ(text("SELECT lat || ',' || lon FROM caches WHERE gc_code = 'GC0005'"), "1.0,1.0");
  EXPECT_EQ(text("SELECT orig_lat || ',' || has_corrected_coords FROM caches WHERE gc_code = 'GC0006'"),
            "3.5,1");

  // A broken end of a large file rolls the whole file back.
  const auto broken = write("broken-big.gpx", gpx(body).substr(0, gpx(body).size() - 10));
  args.paths = {broken.string()};
  sqlite::execute_script(db(), "DELETE FROM caches");
  const auto summary = run_gpx_import(app, args, 100);
  EXPECT_EQ(summary.files_processed, 0u);
  EXPECT_EQ(summary.warnings.size(), 1u);
  EXPECT_EQ(number("SELECT COUNT(*) FROM caches"), 0);

  // A writer failure in the middle of a large file ends the run and stores nothing of the file.
  sqlite::execute_script(db(),
                         "CREATE TRIGGER refuse BEFORE INSERT ON caches WHEN NEW.gc_code = 'GC0020' "
                         "BEGIN SELECT RAISE(ABORT, 'no room'); END");
  args.paths = {file.string()};
  try {
    run_gpx_import(app, args, 100);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.text()), "Fehler beim Speichern von 'GC0020': no room");
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM caches"), 0);
  EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

}  // namespace
}  // namespace trevanto::import
