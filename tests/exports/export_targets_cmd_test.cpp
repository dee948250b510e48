// Every command that writes a file the user names refuses the program's own files as its target: the
// databases, the settings with their lock, the logs and anything else in the data folder. Nothing of them
// changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "db/schema.h"
#include "exports/export_test_support.h"
#include "sqlite/sqlite.h"
#include "support/cmd_session.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

const std::string kDatabaseText = "ist eine Datenbank von Trevanto und wird nicht überschrieben.";
const std::string kDataFolderText = "liegt im Datenordner von Trevanto; bitte einen anderen Ort wählen.";
const std::string kNulText = "Der Zielpfad enthält ein NUL-Zeichen.";

struct Command {
  const char* name;
  json args;  // without "path"
};

const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"export_gpx_file", {{"gcCodes", {"GC1AAA"}}}},
      {"export_gpx_file", {{"gcCodes", {"GC1AAA"}}, {"asZip", true}}},
      {"export_gpx_file", {{"gcCodes", {"GC1AAA"}}, {"separateWaypointsFile", true}}},
      {"export_ggz_file", {{"gcCodes", {"GC1AAA"}}}},
      {"export_kml_file", {{"gcCodes", {"GC1AAA"}}, {"docName", "d"}, {"lang", "de"}}},
      {"export_geojson_file", {{"gcCodes", {"GC1AAA"}}}},
      {"export_garmin_poi_csv_file", {{"gcCodes", {"GC1AAA"}}}},
      {"export_html_tour_file", {{"gcCodes", {"GC1AAA"}}, {"title", "t"}, {"lang", "de"}}},
      {"export_csv_file", {{"content", "a;b\r\n"}}},
      {"export_stats_html_file", {{"content", "<p>x</p>"}}},
      {"export_macro_file", {{"code", "print(1)"}}},
  };
  return list;
}

// The bytes of every regular file under `folder`, by path.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !entry.path().native().ends_with("-shm"))
      out[entry.path().native()] = testing::read_file_bytes(entry.path());
  return out;
}

void make_database(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  db::init_schema(c.get());
}

TEST(ExportTargets, TheProgramsOwnFilesAreRefusedByEveryExport) {
  testing::TempDir xdg, out;
  testing::CmdSession s(xdg.path());
  const fs::path data = s.data_dir();
  const fs::path databases = data / "databases";
  ASSERT_TRUE(s.call("create_database", {{"name", "Andere"}}).ok);
  const fs::path external = out.path() / "ext" / "Extern.sqlite";
  fs::create_directories(external.parent_path());
  make_database(external);
  ASSERT_TRUE(s.call("open_database", {{"path", external.native()}}).ok);
  // A database that happens to carry the name of the separate waypoints file of "tour.gpx".
  const fs::path waypoints_db = out.path() / "ext" / "tour_wpts.gpx";
  make_database(waypoints_db);
  ASSERT_TRUE(s.call("open_database", {{"path", waypoints_db.native()}}).ok);
  ASSERT_TRUE(s.call("create_database", {{"name", "Aktiv"}}).ok);
  ASSERT_TRUE(s.call("import_gc_codes", {{"gcCodes", {"GC1AAA"}}, {"userData1", nullptr}}).ok);
  ASSERT_TRUE(s.call("save_app_settings",
                     {{"settings", {{"language", "de"}, {"theme", "dark"}, {"cacherName", "Ich"}}}})
                  .ok);
  std::ofstream(data / "error.log", std::ios::app) << "";
  fs::create_symlink(data, out.path() / "link-to-data");
  fs::create_directories(out.path() / "sub");
  ASSERT_TRUE(fs::exists(data / "config.json"));
  ASSERT_TRUE(fs::exists(data / "config.json.lock"));

  struct Target {
    std::string path;
    std::string text;  // a part of the refusal
  };
  const std::string nul_path = (out.path() / "a").native() + std::string(1, '\0') + "b.gpx";
  const std::vector<Target> targets = {
      {(databases / "Aktiv.db").native(), kDatabaseText},
      {(databases / "Aktiv.db-wal").native(), kDatabaseText},
      {(databases / "Aktiv.db-shm").native(), kDatabaseText},
      {(databases / "Andere.db").native(), kDatabaseText},
      {external.native(), kDatabaseText},
      {external.native() + "-journal", kDatabaseText},
      {(data / "config.json").native(), kDataFolderText},
      {(data / "config.json.lock").native(), kDataFolderText},
      {(data / "error.log").native(), kDataFolderText},
      {(data / "temporaries").native() + "/", kDataFolderText},
      {(data / "macros" / "mein.lua").native(), kDataFolderText},
      {(databases / "neu.gpx").native(), kDataFolderText},
      {(out.path() / "sub" / ".." / "link-to-data" / "config.json").native(), kDataFolderText},
      {(data / "databases" / ".." / "config.json").native(), kDataFolderText},
      {nul_path, kNulText},
  };
  const auto before = snapshot(data);
  const auto outside_before = snapshot(out.path());
  for (const Command& command : commands()) {
    for (const Target& target : targets) {
      json args = command.args;
      args["path"] = target.path;
      auto answer = s.call(command.name, args);
      EXPECT_FALSE(answer.ok) << command.name << " " << args.dump();
      EXPECT_THAT(answer.error(), HasSubstr(target.text)) << command.name << " " << args.dump();
    }
    // The separate waypoints file of a harmless target may be a database all the same.
    if (command.args.contains("separateWaypointsFile")) {
      json args = command.args;
      args["path"] = (out.path() / "ext" / "tour.gpx").native();
      auto answer = s.call(command.name, args);
      EXPECT_EQ(answer.error(), "Zielpfad '" + waypoints_db.native() + "' " + kDatabaseText);
      EXPECT_FALSE(fs::exists(out.path() / "ext" / "tour.gpx")) << "nothing is written before the check";
    }
  }
  EXPECT_EQ(snapshot(data), before);
  EXPECT_EQ(snapshot(out.path()), outside_before) << "no file of a shortened name";
  EXPECT_EQ(s.call("get_db_status").value["cacheCount"], 1);

  // A target of its own is written.
  for (const Command& command : commands()) {
    json args = command.args;
    args["path"] = (out.path() / "fine" / command.name).native();
    auto answer = s.call(command.name, args);
    EXPECT_TRUE(answer.ok) << command.name << ": " << answer.error();
  }
}

// A backup may go to a new name in the databases folder, never onto the settings or another database.
TEST(ExportTargets, BackupsRefuseTheSameFilesButMayMakeANewDatabase) {
  testing::TempDir xdg;
  testing::CmdSession s(xdg.path());
  const fs::path data = s.data_dir();
  ASSERT_TRUE(s.call("create_database", {{"name", "Andere"}}).ok);
  auto created = s.call("create_database", {{"name", "Quelle"}});
  ASSERT_TRUE(created.ok);
  const std::string source = created.value["activePath"];
  const auto backup = [&](const fs::path& target) {
    return s.call("backup_database", {{"sourcePath", source}, {"targetPath", target.native()}});
  };
  EXPECT_THAT(backup(data / "config.json").error(), HasSubstr(kDataFolderText));
  EXPECT_THAT(backup(data / "databases" / "Andere.db").error(), HasSubstr(kDatabaseText));
  EXPECT_THAT(backup(fs::path((data / "x").native() + std::string(1, '\0') + ".db")).error(),
              HasSubstr(kNulText));
  auto made = backup(data / "databases" / "Kopie.db");
  ASSERT_TRUE(made.ok) << made.error();
  EXPECT_TRUE(fs::exists(data / "databases" / "Kopie.db"));
  EXPECT_TRUE(s.call("open_database", {{"path", (data / "databases" / "Andere.db").native()}}).ok);
}

}  // namespace
}  // namespace trevanto::exports
