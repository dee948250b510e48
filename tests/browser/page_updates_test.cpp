// The personal-note and favourite-point updates from page summaries, on a real cache database.
#include "browser/page_updates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/managed_states.h"
#include "db/cache_db_harness.h"
#include "sqlite/sqlite.h"

namespace trevanto::browser {
namespace {

class PageUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    auto browser = std::make_shared<app::BrowserState>();
    browser->debug_log_path = harness.dir.path() / "browser_debug.log";
    log_path = browser->debug_log_path;
    harness.app.states().manage(std::move(browser));
    harness.state().record.config.scrape_personal_note = true;
    harness.state().record.config.scrape_favorite_points = true;
    harness.exec(
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, favorite_points, personal_note) "
        "VALUES "
        "('gc1abc', 'Klein', 'Traditional', 'Small', 1, 2, 17, NULL),"
        "('GC2DEF', 'Gross', 'Multi', 'Large', 1, 2, NULL, ' alt ')");
  }

  std::string cell(const std::string& column, const std::string& code) {
    sqlite::Statement statement(harness.db(), "SELECT " + column + " FROM caches WHERE gc_code = ?1");
    statement.bind(1, code);
    if (!statement.step()) return "<no row>";
    return statement.is_null(0) ? "NULL" : statement.column_text(0);
  }
  std::string log() {
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : harness.app.events()) out.push_back(e.target + " " + e.name + " " + e.payload);
    return out;
  }

  testing::CacheDbHarness harness;
  std::filesystem::path log_path;
};

TEST_F(PageUpdates, NoteIsWrittenOnceUnderTheStoredCode) {
  auto_update_personal_note(harness.app, "GC1ABC", "  Neue Notiz ");
  EXPECT_EQ(cell("personal_note", "gc1abc"), "Neue Notiz");
  EXPECT_EQ(events(),
            (std::vector<std::string>{
                R"(main gc-cache-personal-note-updated {"gcCode":"gc1abc","personalNote":"Neue Notiz"})"}));
  EXPECT_NE(log().find("][gc-browser] auto-updated personal_note for existing cache gc1abc\n"),
            std::string::npos);
  // The same page again: nothing more.
  harness.app.clear_events();
  auto_update_personal_note(harness.app, "GC1ABC", "Neue Notiz");
  EXPECT_TRUE(events().empty());
  // A stored note that differs only by blanks around it is kept.
  auto_update_personal_note(harness.app, "GC2DEF", "alt");
  EXPECT_EQ(cell("personal_note", "GC2DEF"), " alt ");
  EXPECT_TRUE(events().empty());
}

TEST_F(PageUpdates, FavoritesAreWrittenWhenTheyDiffer) {
  auto_update_favorite_points(harness.app, "GC1ABC", 17);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(log(), "");
  auto_update_favorite_points(harness.app, "GC2DEF", 0);  // NULL counts as different
  EXPECT_EQ(cell("favorite_points", "GC2DEF"), "0");
  auto_update_favorite_points(harness.app, "GC1ABC", 1234);
  EXPECT_EQ(cell("favorite_points", "gc1abc"), "1234");
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"(main gc-cache-favorites-updated {"gcCode":"GC2DEF","favoritePoints":0})",
                          R"(main gc-cache-favorites-updated {"gcCode":"gc1abc","favoritePoints":1234})"}));
  EXPECT_NE(log().find("auto-updated favorite_points=1234 for existing cache gc1abc\n"), std::string::npos);
}

TEST_F(PageUpdates, SettingsOffMissingCacheOrNoDatabaseDoNothing) {
  harness.state().record.config.scrape_personal_note = false;
  harness.state().record.config.scrape_favorite_points = false;
  // Statements run on the connection are counted: none may run while the settings are off.
  int statements = 0;
  sqlite3_trace_v2(
      harness.db(), SQLITE_TRACE_STMT,
      [](unsigned, void* counter, void*, void*) {
        ++*static_cast<int*>(counter);
        return 0;
      },
      &statements);
  auto_update_personal_note(harness.app, "GC1ABC", "x");
  auto_update_favorite_points(harness.app, "GC1ABC", 3);
  EXPECT_EQ(statements, 0);
  harness.state().record.config.scrape_personal_note = true;
  harness.state().record.config.scrape_favorite_points = true;
  auto_update_personal_note(harness.app, "GC9ZZZ", "x");
  auto_update_favorite_points(harness.app, "GC9ZZZ", 3);
  auto_update_personal_note(harness.app, "GC1ABC", " \n ");
  sqlite3_trace_v2(harness.db(), 0, nullptr, nullptr);
  EXPECT_EQ(cell("personal_note", "GC9ZZZ"), "<no row>");  // a missing cache is not created
  EXPECT_EQ(cell("personal_note", "gc1abc"), "NULL");
  harness.state().record.connection.reset();
  auto_update_personal_note(harness.app, "GC1ABC", "x");
  auto_update_favorite_points(harness.app, "GC1ABC", 3);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(log(), "");
}

TEST_F(PageUpdates, DatabaseFailuresAreLoggedAndChangeNothing) {
  harness.exec("UPDATE caches SET favorite_points = 'viele' WHERE gc_code = 'gc1abc'");
  auto_update_favorite_points(harness.app, "GC1ABC", 5);
  EXPECT_EQ(cell("favorite_points", "gc1abc"), "viele");
  EXPECT_NE(log().find("auto-update favorite_points failed for GC1ABC: Favoritenpunkte konnten nicht "
                       "aktualisiert werden: "),
            std::string::npos);
  harness.exec(
      "CREATE TRIGGER no_notes BEFORE UPDATE OF personal_note ON caches BEGIN SELECT RAISE(ABORT, "
      "'gesperrt'); END");
  auto_update_personal_note(harness.app, "GC1ABC", "neu");
  EXPECT_EQ(cell("personal_note", "gc1abc"), "NULL");
  EXPECT_NE(log().find("auto-update personal_note failed for GC1ABC: Notiz konnte nicht aktualisiert werden: "
                       "gesperrt\n"),
            std::string::npos);
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace trevanto::browser
