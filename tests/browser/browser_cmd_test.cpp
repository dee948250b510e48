// The browser commands in trevanto-cmd, which has no main window.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cmd_session.h"

namespace trevanto {
namespace {

// Calls the browser commands in a command-line session that has no main window, and checks each
// answer's success flag, value, error text and events. Calls within one session share its state,
// so their order matters: a job has to be started before it can be cancelled. Each test ends by
// closing its session and expecting exit code 0.
TEST(BrowserCmd, CommandsWithoutAWindow) {
  testing::CmdSession s;
  struct Case {
    const char* cmd;
    nlohmann::json args;
    bool ok;
    const char* error;
  };
  // Syncing needs the window even to hide the area. Opening an address or preset succeeds without
  // one but creates no tab, so the later calls for tab 1 name a tab that does not exist and still
  // succeed.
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
    // A successful command answers null; the error text is compared only for the refused ones.
    if (c.ok)
      EXPECT_TRUE(answer.value.is_null()) << c.cmd;
    else
      EXPECT_EQ(answer.error(), c.error) << c.cmd;
  }
  // A download left in the folder is removed by the command.
  auto downloads = s.data_dir() / "browser_downloads";
  std::filesystem::create_directories(downloads);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command is asked to remove it.
  std::ofstream(downloads / "1_a.gpx") << "x";
  EXPECT_TRUE(s.call("cleanup_browser_download", {{"path", (downloads / "1_a.gpx").string()}}).ok);
  EXPECT_FALSE(std::filesystem::exists(downloads / "1_a.gpx"));
  EXPECT_EQ(s.close(), 0);
}

// Without a window the Project-GC job waits for the browser's first tab; its start address becomes the
// pending one.
TEST(BrowserCmd, ProjectGcJobWithoutAWindow) {
  testing::CmdSession s;
  // Neither code counts as valid, LAB1 being an Adventure Lab and GC having nothing after its
  // prefix. The list is left empty, so the job is refused and no event is sent.
  auto refused = s.call("gc_browser_start_pgc_vgps_import", {{"listName", "L"}, {"gcCodes", {"LAB1", "GC"}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error(),
            "Keine gültigen GC-Codes zum Importieren vorhanden (Adventure Labs werden nicht an Project-GC "
            "übergeben).");
  EXPECT_TRUE(refused.events.empty());
  // The lower-case gc1 is accepted, and the empty list name is replaced by TRVN, as the event
  // shows.
  auto started = s.call("gc_browser_start_pgc_vgps_import", {{"listName", ""}, {"gcCodes", {"gc1", "GC2"}}});
  ASSERT_TRUE(started.ok) << started.error();
  EXPECT_TRUE(started.value.is_null());
  ASSERT_EQ(started.events.size(), 1u);
  EXPECT_EQ(started.events[0]["event"], "gc-browser-pgc-status");
  EXPECT_EQ(started.events[0]["payload"]["stage"], "opening");
  EXPECT_EQ(started.events[0]["payload"]["listName"], "TRVN");
  auto cancelled = s.call("gc_browser_cancel_pgc_vgps_import", nlohmann::json::object());
  ASSERT_TRUE(cancelled.ok);
  ASSERT_EQ(cancelled.events.size(), 1u);
  EXPECT_EQ(cancelled.events[0]["payload"]["stage"], "cancelled");
  // The first cancel removed the job, so a second one succeeds with null and sends no further
  // event. A listener therefore sees the cancelled stage once.
  auto again = s.call("gc_browser_cancel_pgc_vgps_import", nlohmann::json::object());
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
  EXPECT_TRUE(again.events.empty());
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto
