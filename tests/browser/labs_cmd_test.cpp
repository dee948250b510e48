// The found-Labs commands in trevanto-cmd, which has no window: a start needs a database, leaves the start
// page for the browser's first tab, and a cancel (or the end of the session) ends the waiting job.
#include <gtest/gtest.h>

#include "support/cmd_session.h"

namespace trevanto {
namespace {

std::vector<std::string> labs_stages(const testing::CmdAnswer& answer) {
  std::vector<std::string> stages;
  for (const auto& e : answer.events)
    if (e["event"] == "gc-browser-labs-status") stages.push_back(e["payload"]["stage"].get<std::string>());
  return stages;
}

TEST(LabsCmd, StartAndCancelWithoutAWindow) {
  testing::CmdSession s;
  auto refused = s.call("gc_browser_start_labs_import");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  EXPECT_TRUE(labs_stages(refused).empty());
  auto idle = s.call("gc_browser_cancel_labs_import");
  EXPECT_TRUE(idle.ok && idle.value.is_null());
  EXPECT_TRUE(labs_stages(idle).empty());

  ASSERT_TRUE(s.call("create_database", {{"name", "Labs"}}).ok);
  auto started = s.call("gc_browser_start_labs_import");
  ASSERT_TRUE(started.ok) << started.error();
  EXPECT_TRUE(started.value.is_null());
  EXPECT_EQ(labs_stages(started), std::vector<std::string>{"opening"});
  auto cancelled = s.call("gc_browser_cancel_labs_import");
  EXPECT_TRUE(cancelled.ok && cancelled.value.is_null());
  EXPECT_EQ(labs_stages(cancelled).front(), "cancelled");
  // Ending the session while a job waits for its tab stops the job first.
  ASSERT_TRUE(s.call("gc_browser_start_labs_import").ok);
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto
