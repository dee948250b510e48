// import_gpx_files through the real trevanto-cmd binary.
#include <gtest/gtest.h>

#include <fstream>

#include "db/schema.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace trevanto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFixtures = fs::path(TREVANTO_FIXTURES) / "gpx";

std::string fixture(const char* name) { return (kFixtures / name).string(); }

class GpxImportCmdTest : public ::testing::Test {
 protected:
  GpxImportCmdTest() {
    auto created = session.call("create_database", {{"name", "Caches"}});
    EXPECT_TRUE(created.ok) << created.error();
    db_path = created.value["activePath"].get<std::string>();
  }
  std::int64_t count(const std::string& sql) {
    sqlite::Connection c = db::open_connection(fs::path(db_path));
    sqlite::Statement s(c.get(), sql);
    EXPECT_TRUE(s.step());
    return s.column_int64(0);
  }
  // The stored rows without import times and attribute row ids.
  std::string dump() {
    sqlite::Connection c = db::open_connection(fs::path(db_path));
    std::string out;
    for (const char* sql :
         {"SELECT * FROM caches ORDER BY id", "SELECT * FROM cache_logs ORDER BY id",
          "SELECT gc_code, attribute_id, inc, name FROM cache_attributes ORDER BY gc_code, attribute_id",
          "SELECT * FROM waypoints ORDER BY id", "SELECT rowid, * FROM cache_desc_fts ORDER BY rowid"}) {
      sqlite::Statement s(c.get(), sql);
      while (s.step()) {
        for (int i = 0; i < s.column_count(); ++i) {
          const std::string name = sqlite3_column_name(s.get(), i);
          if (name != "imported_at" && name != "updated_at")
            out += s.column_text_opt(i).value_or("NULL") + "|";
        }
        out += "\n";
      }
    }
    return out;
  }

  TempDir dir;
  CmdSession session;
  std::string db_path;
};

TEST_F(GpxImportCmdTest, ImportsTheRealFilesAndAReimportOnlyUpdates) {
  const json paths = {fixture("GCGCA8.gpx"), fixture("GC7FA4.gpx"), fixture("geocaching.gpx"),
                      fixture("GCGCA8_nasty.gpx")};
  auto first = session.call("import_gpx_files", {{"paths", paths}});
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_EQ(first.value["filesProcessed"], 4);
  EXPECT_EQ(first.value["imported"], 11);
  EXPECT_EQ(first.value["updated"], 1);  // GCGCA8 again from the hand-edited copy
  EXPECT_EQ(first.value["logsImported"], 30);
  EXPECT_EQ(first.value["logsUpdated"], 1);
  EXPECT_EQ(first.value["totalInDb"], 11);
  bool indexing = false;
  for (const auto& e : first.events) indexing |= e["payload"]["stage"] == "indexing";
  EXPECT_TRUE(indexing);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cache_desc_fts"), 11);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cache_desc_pending"), 0);

  const auto before = dump();
  auto second = session.call("import_gpx_files", {{"paths", paths}});
  ASSERT_TRUE(second.ok) << second.error();
  EXPECT_EQ(second.value["imported"], 0);
  EXPECT_EQ(second.value["updated"], 12);
  EXPECT_EQ(second.value["logsImported"], 0);
  EXPECT_EQ(second.value["logsUpdated"], 31);
  EXPECT_EQ(second.value["totalInDb"], 11);
  EXPECT_EQ(dump(), before);

  auto status = session.call("get_db_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["cacheCount"], 11);
  EXPECT_EQ(status.value["logCount"], 30);
}

TEST_F(GpxImportCmdTest, FailureInTheSecondFileKeepsTheFirstFilesCaches) {
  {
    sqlite::Connection c = db::open_connection(fs::path(db_path));
    sqlite::execute_script(c.get(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON caches WHEN NEW.gc_code = 'GCGCA8' "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  auto answer =
      session.call("import_gpx_files", {{"paths", {fixture("geocaching.gpx"), fixture("GCGCA8.gpx")}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "Fehler beim Speichern von 'GCGCA8': disk full");
  EXPECT_EQ(count("SELECT COUNT(*) FROM caches"), 9);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cache_logs"), 0);
  session.close();
  std::ifstream log(session.data_dir() / "error.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("import.gpx"), std::string::npos);
  EXPECT_NE(text.find("disk full"), std::string::npos);
}

TEST_F(GpxImportCmdTest, DamagedSecondFileIsAWarning) {
  const auto broken = dir / "broken.gpx";
  std::ofstream(broken) << "<?xml version=\"1.0\"?><!DOCTYPE gpx><gpx/>";
  auto answer = session.call("import_gpx_files",
                             {{"paths", {fixture("GC7FA4.gpx"), broken.string(), fixture("GCGCA8.gpx")}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["filesProcessed"], 2);
  ASSERT_EQ(answer.value["warnings"].size(), 1u);
  EXPECT_TRUE(answer.value["warnings"][0].get<std::string>().starts_with("Ungültiges GPX/XML-Format: "));
  EXPECT_EQ(answer.value["totalInDb"], 2);
}

// A file that brings no cache is named in a warning: a LOC file (a type of its own, not read) and a GPX
// file of tracks only; the others are imported.
TEST_F(GpxImportCmdTest, AFileWithoutCachesIsNamed) {
  const auto loc = dir / "geocache.loc";
  std::ofstream(loc) << "<?xml version=\"1.0\"?><loc version=\"1.0\"><waypoint><name id=\"GC1\">A</name>"
                        "<coord lat=\"50\" lon=\"8\"/></waypoint></loc>";
  const auto tracks = dir / "track.gpx";
  std::ofstream(tracks) << "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"1\" "
                           "lon=\"2\"/></trkseg></trk></gpx>";
  auto answer =
      session.call("import_gpx_files", {{"paths", {loc.string(), tracks.string(), fixture("GC7FA4.gpx")}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["warnings"], json::array({"Nicht unterstützter Dateityp: '" + loc.string() +
                                                       "' ist eine LOC-Datei; gelesen werden GPX-Dateien.",
                                                   "track.gpx: Keine Caches gefunden."}));
  EXPECT_EQ(answer.value["totalInDb"], 1);
}

TEST_F(GpxImportCmdTest, ZipArchiveOfRealFiles) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto archive = dir / "pocket.zip";
  write_zip(archive,
            {{"GCGCA8.gpx", read(fixture("GCGCA8.gpx"))}, {"x/GC7FA4.gpx", read(fixture("GC7FA4.gpx"))}});
  auto answer = session.call("import_gpx_files", {{"paths", {archive.string()}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["filesProcessed"], 2);
  EXPECT_EQ(answer.value["imported"], 2);
  std::vector<std::string> stages;
  for (const auto& e : answer.events) {
    if (stages.empty() || stages.back() != e["payload"]["stage"]) stages.push_back(e["payload"]["stage"]);
  }
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), "extracting");
  EXPECT_EQ(stages.back(), "indexing");
}

TEST(GpxImportCmdNoDb, WithoutDatabase) {
  CmdSession session;
  auto answer = session.call("import_gpx_files", {{"paths", {fixture("GCGCA8.gpx")}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
}

}  // namespace
}  // namespace trevanto::testing
