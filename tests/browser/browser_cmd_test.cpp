// The browser commands in trevanto-cmd, which has no main window.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cmd_session.h"

namespace trevanto {
namespace {

TEST(BrowserCmd, CommandsWithoutAWindow) {
  testing::CmdSession s;
  struct Case {
    const char* cmd;
    nlohmann::json args;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"gc_browser_sync", {{"visible", true}, {"topOffset", 116}}, false, "Hauptfenster nicht gefunden."},
      {"gc_browser_sync", {{"visible", false}, {"topOffset", 116}}, false, "Hauptfenster nicht gefunden."},
      {"gc_browser_open_url", {{"url", "https://www.geocaching.com/geocache/GC12ABC"}}, true, ""},
      {"gc_browser_open_url", {{"url", "ftp://x"}}, false, "Es werden nur http- und https-URLs unterstützt."},
      {"gc_browser_open_preset", {{"site", "geocaching"}}, true, ""},
      {"gc_browser_open_preset", {{"site", "other"}}, false, "Unbekannte Webseite: other"},
      {"gc_browser_new_tab", nlohmann::json::object(), false, "Hauptfenster nicht gefunden."},
      {"gc_browser_close_tab", {{"tabId", 1}}, true, ""},
      {"gc_browser_select_tab", {{"tabId", 1}}, true, ""},
      {"gc_browser_reload", nlohmann::json::object(), true, ""},
      {"gc_browser_go_back", nlohmann::json::object(), true, ""},
      {"gc_browser_go_forward", nlohmann::json::object(), true, ""},
      {"gc_browser_quick_add_list", nlohmann::json::object(), false, "Browser ist nicht geöffnet."},
      {"gc_browser_quick_add_cache", nlohmann::json::object(), false, "Browser ist nicht geöffnet."},
      {"cleanup_browser_download", {{"path", "/etc/passwd"}}, true, ""},
  };
  for (const auto& c : cases) {
    auto answer = s.call(c.cmd, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.cmd << ": " << answer.error();
    if (c.ok)
      EXPECT_TRUE(answer.value.is_null()) << c.cmd;
    else
      EXPECT_EQ(answer.error(), c.error) << c.cmd;
  }
  // A download left in the folder is removed by the command.
  auto downloads = s.data_dir() / "browser_downloads";
  std::filesystem::create_directories(downloads);
  std::ofstream(downloads / "1_a.gpx") << "x";
  EXPECT_TRUE(s.call("cleanup_browser_download", {{"path", (downloads / "1_a.gpx").string()}}).ok);
  EXPECT_FALSE(std::filesystem::exists(downloads / "1_a.gpx"));
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto
