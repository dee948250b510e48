// The checkpoint after a large import runs in the background; switching, renaming or deleting the database
// or ending the program right after it leaves no connection of ours on the old file, and the data whole.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "db/schema.h"
#include "support/cmd_session.h"
#include "support/import_harness.h"
#include "support/open_files.h"

namespace trevanto::import {
namespace {

namespace fs = std::filesystem;

// Caches with long descriptions: a WAL of some megabytes after the import.
std::string large_gpx(int caches) {
  std::string gpx =
      "<?xml version=\"1.0\"?><gpx version=\"1.0\" creator=\"t\" xmlns:groundspeak="
      "\"http://www.groundspeak.com/cache/1/0/1\">";
  for (int i = 0; i < caches; ++i)
    gpx += "<wpt lat=\"47.5\" lon=\"8.5\"><name>GCL" + std::to_string(i) +
           "</name><groundspeak:cache><groundspeak:name>Cache " + std::to_string(i) +
           "</groundspeak:name><groundspeak:long_description>" + std::string(2000, 'x') +
           "</groundspeak:long_description></groundspeak:cache></wpt>";
  return gpx + "</gpx>";
}

std::int64_t count_caches(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  sqlite::Statement count(c.get(), "SELECT COUNT(*) FROM caches");
  EXPECT_TRUE(count.step());
  return count.column_int64(0);
}

std::string integrity(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  sqlite::Statement check(c.get(), "PRAGMA integrity_check");
  EXPECT_TRUE(check.step());
  return check.column_text(0);
}

void make_database(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  db::init_schema(c.get());
}

constexpr int kCaches = 2000;

struct Step {
  const char* what;
  // Runs right after the import's answer; answers the path whose data must be whole, or empty.
  std::function<fs::path(std::unique_ptr<testing::ImportHarness>& h, const fs::path& db)> run;
};

TEST(ImportCheckpoint, NoConnectionStaysOnTheFileAfterTheImport) {
  const Step steps[] = {
      {"switch",
       [](auto& h, const fs::path& db) {
         const fs::path other = db.parent_path() / "other.db";
         make_database(other);
         EXPECT_TRUE(h->call("open_database", {{"path", other.string()}}).ok);
         return db;
       }},
      {"close",
       [](auto& h, const fs::path& db) {
         EXPECT_TRUE(h->call("remove_recent_database", {{"path", db.string()}}).ok);
         return db;
       }},
      {"rename",
       [](auto& h, const fs::path& db) {
         auto outcome = h->call("rename_database", {{"path", db.string()}, {"newName", "renamed"}});
         EXPECT_TRUE(outcome.ok) << outcome.text;
         const fs::path renamed = db.parent_path() / "renamed.db";
         EXPECT_TRUE(h->call("remove_recent_database", {{"path", renamed.string()}}).ok);
         return renamed;
       }},
      {"delete",
       [](auto& h, const fs::path& db) {
         EXPECT_TRUE(h->call("delete_database", {{"path", db.string()}}).ok);
         return fs::path();
       }},
      {"quit",
       [](auto& h, const fs::path& db) {
         h.reset();
         return db;
       }},
  };
  const std::string gpx = large_gpx(kCaches);
  for (const auto& step : steps) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(step.what) + " round " + std::to_string(round));
      testing::TempDir keep;  // outlives the harness of the "quit" step
      const fs::path db = keep.path() / "caches.db";
      make_database(db);
      auto h = std::make_unique<testing::ImportHarness>(false);
      ASSERT_TRUE(h->call("open_database", {{"path", db.string()}}).ok);
      const std::string file = h->write_file("large.gpx", gpx);
      auto imported = h->call("import_gpx_files", {{"paths", {file}}});
      ASSERT_TRUE(imported.ok) << imported.text;
      const fs::path whole = step.run(h, db);
      EXPECT_EQ(testing::open_files_under(db.string()), std::vector<std::string>{});
      if (whole.empty()) {
        for (const char* suffix : {"", "-wal", "-shm"})
          EXPECT_FALSE(fs::exists(db.string() + suffix)) << suffix;
      } else {
        EXPECT_EQ(integrity(whole), "ok");
        EXPECT_EQ(count_caches(whole), kCaches);
      }
    }
  }
}

// trevanto-cmd ends (its input closed) or is killed right after the import's answer: a clean end has status
// 0, and the next start finds every cache either way.
TEST(ImportCheckpoint, QuitOrKillRightAfterTheImportKeepsTheData) {
  testing::TempDir xdg, files;
  const std::string file = (files.path() / "large.gpx").string();
  std::ofstream(file, std::ios::binary) << large_gpx(kCaches);
  fs::path db;
  {
    testing::CmdSession s(xdg.path());
    auto created = s.call("create_database", {{"name", "Gross"}});
    ASSERT_TRUE(created.ok) << created.error();
    db = created.value["activePath"].get<std::string>();
    EXPECT_EQ(s.close(), 0);
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    testing::CmdSession s(xdg.path());
    ASSERT_TRUE(s.call("open_database", {{"path", db.string()}}).ok);
    auto imported = s.call("import_gpx_files", {{"paths", {file}}});
    ASSERT_TRUE(imported.ok) << imported.error();
    if (round % 2)
      s.kill();
    else
      EXPECT_EQ(s.close(), 0) << s.stderr_text();
    EXPECT_EQ(integrity(db), "ok");
    EXPECT_EQ(count_caches(db), kCaches);
  }
}

}  // namespace
}  // namespace trevanto::import
