#include "wiring/setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "app/managed_states.h"
#include "app/settings_file.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"

namespace trevanto::app {
namespace {

using wiring::empty_folder;
using wiring::setup_core;

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Setup, FirstStartOnAnEmptyDataFolder) {
  testing::TempDir xdg;
  fs::path data = xdg / "deep" / "com.trevanto.app";
  HeadlessApp app;
  setup_core(app, data);
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(fs::is_directory(data / "databases"));
  EXPECT_FALSE(fs::exists(data / "browser_downloads"));
  EXPECT_FALSE(fs::exists(data / "config.json"));

  AppState* state = get_app_state(app);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->data_dir, data);
  EXPECT_EQ(state->record.settings_path, data / "config.json");
  EXPECT_EQ(state->record.databases_dir, data / "databases");
  EXPECT_FALSE(state->record.connection);
  EXPECT_FALSE(state->record.active_db_path);
  EXPECT_EQ(state->record.config.language, "de");

  BrowserState* browser = app.states().find<BrowserState>();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->downloads_dir, data / "browser_downloads");
  EXPECT_EQ(browser->debug_log_path, data / "browser_debug.log");
  EXPECT_EQ(browser->tabs.next_tab_id, 1u);
  EXPECT_FALSE(browser->layout.visible);
  ASSERT_NE(app.states().find<MacroUiState>(), nullptr);
  ASSERT_NE(app.states().find<ElevationFetchState>(), nullptr);
  EXPECT_FALSE(app.states().find<ElevationFetchState>()->cancel.load());
}

TEST(Setup, FirstStartThroughTrevantoCmdWritesNoSettingsFile) {
  testing::CmdSession s;
  auto status = s.call("get_error_log_info");
  ASSERT_TRUE(status.ok) << status.error();
  EXPECT_TRUE(fs::is_directory(s.data_dir() / "databases"));
  EXPECT_FALSE(fs::exists(s.data_dir() / "config.json"));
  EXPECT_EQ(s.close(), 0);
  EXPECT_FALSE(fs::exists(s.data_dir() / "config.json"));
}

TEST(Setup, EmptiesTheDownloadsFolder) {
  testing::TempDir dir;
  fs::path downloads = dir / "browser_downloads";
  fs::create_directories(downloads / "sub" / "deeper");
  std::ofstream(downloads / "a.gpx") << "x";
  std::ofstream(downloads / "sub" / "deeper" / "b.zip") << "y";
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "keep.txt") << "keep";
  fs::create_directory_symlink(dir / "outside", downloads / "link-to-folder");
  fs::create_symlink(dir / "nowhere", downloads / "dangling");
  empty_folder(downloads);
  EXPECT_TRUE(fs::is_directory(downloads));
  EXPECT_TRUE(fs::is_empty(downloads));
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));
  empty_folder(dir / "missing");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(Setup, UnacceptableSettingsFileGivesDefaultsAndStaysUntouched) {
  for (std::string text : {std::string("{\"theme\": \"light\", \"lab_cache_finds\": -1}"),
                           std::string("\xff\xfe"), std::string("\xEF\xBB\xBF{}")}) {
    testing::TempDir dir;
    std::ofstream(dir / "config.json", std::ios::binary) << text;
    HeadlessApp app;
    setup_core(app, dir.path());
    EXPECT_EQ(get_app_state(app)->record.config.theme, "dark");
    EXPECT_EQ(read_all(dir / "config.json"), text);
  }
}

TEST(Setup, ReadsTheSettingsFile) {
  testing::TempDir dir;
  std::ofstream(dir / "config.json")
      << R"({"theme": "light", "recent_dbs": ["/gone/a.db"], "active_db": "/gone/a.db", "home_lat": 52})";
  HeadlessApp app;
  setup_core(app, dir.path());
  const AppRecord& record = get_app_state(app)->record;
  EXPECT_EQ(record.config.theme, "light");
  EXPECT_EQ(record.config.home_lat, 52.0);
  // The stored active database no longer exists: none is open, the recent list is the stored one.
  EXPECT_FALSE(record.active_db_path);
  EXPECT_FALSE(record.connection);
  EXPECT_EQ(record.config.recent_dbs, std::vector<std::string>{"/gone/a.db"});
  EXPECT_NE(persisted_config_text(record).find("\"active_db\": null"), std::string::npos);
}

TEST(Setup, SettingsPathThatIsAFolderGivesDefaults) {
  testing::TempDir dir;
  fs::create_directories(dir / "config.json");
  HeadlessApp app;
  setup_core(app, dir.path());
  EXPECT_EQ(get_app_state(app)->record.config.theme, "dark");
}

TEST(ManagedStates, WaitingMacroDialogsAreAnsweredAsCancelled) {
  MacroUiState state;
  std::future<MacroUiResponse> answer;
  {
    std::lock_guard lock(state.mutex);
    answer = state.pending["req-1"].get_future();
  }
  cancel_waiting_macro_dialogs(state);
  MacroUiResponse response = answer.get();
  EXPECT_TRUE(response.cancelled);
  EXPECT_EQ(response.button, "cancel");
  EXPECT_TRUE(response.values.empty());
  EXPECT_TRUE(state.pending.empty());
}

}  // namespace
}  // namespace trevanto::app
