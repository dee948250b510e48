#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "exports/export_test_support.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

struct PageFileCase {
  const char* command;
  const char* target;
  const char* written;
};

TEST(PageFileCommands, DefaultExtensions) {
  testing::CacheDbHarness h(false);
  const PageFileCase cases[] = {
      {"export_csv_file", "table", "table.csv"},
      {"export_csv_file", "table.txt", "table.txt"},
      {"export_csv_file", ".hidden", ".hidden.csv"},
      {"export_stats_html_file", "stats", "stats.html"},
      {"export_stats_html_file", "stats.htm", "stats.htm"},
  };
  for (const auto& c : cases) {
    auto outcome = h.call(c.command, {{"path", (h.dir / c.target).string()}, {"content", "x"}});
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, json((h.dir / c.written).string()).dump()) << c.target;
    EXPECT_EQ(read_file_bytes(h.dir / c.written), "x");
  }
  EXPECT_TRUE(h.app.events().empty());
}

TEST(PageFileCommands, BytesExactlyAsSent) {
  testing::CacheDbHarness h(false);
  const std::string content =
      "\xEF\xBB\xBF\"Code\";\"Name\"\r\nGC1;\"Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x98\x80\"\r\n";
  const auto path = h.dir / "t.csv";
  ASSERT_TRUE(h.call("export_csv_file", {{"path", path.string()}, {"content", content}}).ok);
  EXPECT_EQ(read_file_bytes(path), content);
  // A shorter content replaces the file wholly; an empty one empties it.
  ASSERT_TRUE(h.call("export_csv_file", {{"path", path.string()}, {"content", "ab"}}).ok);
  EXPECT_EQ(read_file_bytes(path), "ab");
  ASSERT_TRUE(h.call("export_csv_file", {{"path", path.string()}, {"content", ""}}).ok);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(PageFileCommands, MissingFolderIsNotCreated) {
  testing::CacheDbHarness h(false);
  auto outcome =
      h.call("export_stats_html_file", {{"path", (h.dir / "nope/stats").string()}, {"content", "<p>"}});
  EXPECT_EQ(outcome.text, "HTML-Statistik konnte nicht gespeichert werden: No such file or directory");
  outcome = h.call("export_csv_file", {{"path", (h.dir / "nope/t.csv").string()}, {"content", "x"}});
  EXPECT_EQ(outcome.text, "CSV-Datei konnte nicht gespeichert werden: No such file or directory");
  EXPECT_FALSE(fs::exists(h.dir / "nope"));
}

TEST(PageFileCommands, ArgumentErrors) {
  testing::CacheDbHarness h(false);
  auto outcome = h.call("export_csv_file", {{"path", (h.dir / "t").string()}});
  EXPECT_EQ(
      outcome.text,
      "invalid args `content` for command `export_csv_file`: command export_csv_file missing required key "
      "content");
  outcome = h.call("export_stats_html_file", {{"path", 1}, {"content", "x"}});
  EXPECT_EQ(
      outcome.text,
      "invalid args `path` for command `export_stats_html_file`: invalid type: number, expected a string");
  EXPECT_FALSE(fs::exists(h.dir / "t.csv"));
}

}  // namespace
}  // namespace trevanto::exports
