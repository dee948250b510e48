// Tab operations against fake web views: the limit, closing and selecting, navigation, job tabs.
#include "browser/tab_operations.h"

#include <algorithm>
#include <thread>

#include "browser/tab_state.h"
#include "browser_fixture.h"

namespace trevanto::browser {
namespace {

std::string what(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST_F(BrowserTest, RequireHttpUrl) {
  EXPECT_EQ(require_http_url("  https://www.geocaching.com/play  ").text(),
            "https://www.geocaching.com/play");
  EXPECT_EQ(what([&] { require_http_url("www.geocaching.com"); }),
            "Ungültige URL 'www.geocaching.com': relative URL without a base");
  EXPECT_EQ(what([&] { require_http_url("ftp://files.example.org/"); }),
            "Es werden nur http- und https-URLs unterstützt.");
}

TEST_F(BrowserTest, FifteenTabsAtMostThenTheActiveTabNavigates) {
  show();
  for (int i = 0; i < 13; ++i) ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/a"}});
  EXPECT_EQ(tab_ids().size(), 14u);
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/b"}});
  EXPECT_EQ(tab_ids().size(), 15u);
  EXPECT_EQ(active_id(), 15u);
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/geocache/GC77ZZ_x"}});
  EXPECT_EQ(tab_ids().size(), 15u);
  auto active = tab(15);
  EXPECT_EQ(active.gc_code, "GC77ZZ");                    // at once
  EXPECT_EQ(active.url, "https://www.geocaching.com/b");  // with the page load
  EXPECT_EQ(views().view("gc-browser-tab-15")->loads.back(), "https://www.geocaching.com/geocache/GC77ZZ_x");
}

TEST_F(BrowserTest, ClosingTabs) {
  show();
  ok("gc_browser_close_tab", {{"tabId", 1}});  // the only tab stays
  EXPECT_EQ(tab_ids(), std::vector<std::uint64_t>{1});
  ok("gc_browser_new_tab", Json::object());
  ok("gc_browser_new_tab", Json::object());
  EXPECT_EQ(tab(2).url, "https://www.geocaching.com/");  // the default address

  ok("gc_browser_select_tab", {{"tabId", 2}});
  app.clear_events();
  ok("gc_browser_close_tab", {{"tabId", 99}});  // no such tab: nothing, no event
  EXPECT_TRUE(events("gc-browser-tabs-changed").empty());

  ok("gc_browser_close_tab", {{"tabId", 2}});  // active at index 1 of three: the former index 2
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(active_id(), 3u);
  EXPECT_FALSE(views().view("gc-browser-tab-2"));
  EXPECT_TRUE(views().view("gc-browser-tab-3")->visible);
  EXPECT_NE(debug_log().find("closing tab id=2 label=gc-browser-tab-2"), std::string::npos);

  ok("gc_browser_close_tab", {{"tabId", 3}});  // the active last tab: the new last one
  EXPECT_EQ(active_id(), 1u);
  ok("gc_browser_new_tab", Json::object());
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 4}));  // ids are not reused
  ok("gc_browser_new_tab", Json::object());
  ok("gc_browser_close_tab", {{"tabId", 1}});  // not active: the active tab stays
  EXPECT_EQ(active_id(), 5u);
}

TEST_F(BrowserTest, ClosingTheProjectGcTabCancelsItsJob) {
  show();
  ok("gc_browser_new_tab", {{"url", "https://project-gc.com/"}});
  {
    std::lock_guard lock(state().pgc_job_mutex);
    app::PgcVgpsJob job;
    job.tab_id = 2;
    job.list_name = "TRVN_Test";
    job.batches = {{"GC1", "GC2"}, {"GC3"}};
    job.total_codes = 3;
    job.batch_index = 1;
    state().pgc_job = job;
  }
  ok("gc_browser_close_tab", {{"tabId", 2}});
  {
    std::lock_guard lock(state().pgc_job_mutex);
    EXPECT_FALSE(state().pgc_job);
  }
  std::vector<std::string> status;
  for (const auto& e : app.events())
    if (e.name == "gc-browser-pgc-status") status.push_back(e.payload);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], R"({"active":false,"stage":"cancelled","listName":"TRVN_Test","currentBatch":2,)"
                       R"("totalBatches":2,"importedCodes":2,"totalCodes":3,"error":null})");
}

TEST_F(BrowserTest, SelectShowsOnlyTheSelectedTab) {
  show();
  ok("gc_browser_new_tab", Json::object());
  ok("gc_browser_select_tab", {{"tabId", 1}});
  EXPECT_TRUE(views().view("gc-browser-tab-1")->visible);
  EXPECT_FALSE(views().view("gc-browser-tab-2")->visible);
  app.clear_events();
  ok("gc_browser_select_tab", {{"tabId", 42}});
  EXPECT_TRUE(events("gc-browser-tabs-changed").empty());
  EXPECT_EQ(active_id(), 1u);
}

TEST_F(BrowserTest, ANewTabWhileHiddenIsCreatedHidden) {
  show();
  ok("gc_browser_sync", {{"visible", false}, {"topOffset", 100}});
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/x"}});
  EXPECT_FALSE(views().view("gc-browser-tab-2")->visible);
  EXPECT_TRUE(views().view("main")->auto_resize);
  show();
  EXPECT_TRUE(views().view("gc-browser-tab-2")->visible);
}

TEST_F(BrowserTest, NavigationOfTheActiveTab) {
  show();
  ok("gc_browser_reload");
  ok("gc_browser_go_back");
  ok("gc_browser_go_forward");
  auto v = views().view("gc-browser-tab-1");
  EXPECT_EQ(v->reloads, 1);
  EXPECT_EQ(v->scripts, (std::vector<std::string>{"window.history.back();", "window.history.forward();"}));
  views().fail_op["reload:gc-browser-tab-1"] = "busy";
  views().fail_op["eval:gc-browser-tab-1"] = "gone";
  EXPECT_EQ(error("gc_browser_reload"), "Neu laden fehlgeschlagen: busy");
  EXPECT_EQ(error("gc_browser_go_back"), "Zurück-Navigation fehlgeschlagen: gone");
  EXPECT_EQ(error("gc_browser_go_forward"), "Vorwärts-Navigation fehlgeschlagen: gone");
}

TEST_F(BrowserTest, NavigateJobTab) {
  show();
  ok("gc_browser_new_tab", Json::object());
  navigate_job_tab(app, 1, "https://www.geocaching.com/pocket/");
  EXPECT_EQ(tab(1).url, "https://www.geocaching.com/pocket/");
  EXPECT_TRUE(tab(1).loading);
  EXPECT_EQ(views().view("gc-browser-tab-1")->loads.back(), "https://www.geocaching.com/pocket/");
  EXPECT_EQ(active_id(), 2u);  // the active tab stays
  EXPECT_EQ(what([&] { navigate_job_tab(app, 9, "https://www.geocaching.com/"); }),
            "Der Browser-Tab wurde geschlossen.");
  EXPECT_EQ(what([&] { navigate_job_tab(app, 1, "nope"); }),
            "Ungültige URL 'nope': relative URL without a base");
  views().fail_op["load:gc-browser-tab-1"] = "refused";
  EXPECT_EQ(what([&] { navigate_job_tab(app, 1, "https://www.geocaching.com/x"); }),
            "Navigation zu 'https://www.geocaching.com/x' fehlgeschlagen: refused");
}

TEST_F(BrowserTest, TabOperationsRunOneAfterAnother) {
  show();
  // Many opening commands at once: every tab gets its own id, none is lost.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this] { call("gc_browser_new_tab", {{"url", "https://www.geocaching.com/"}}); });
  for (auto& t : threads) t.join();
  auto ids = tab_ids();
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(views().labels().size(), 10u);  // the main view and nine tabs
}

}  // namespace
}  // namespace trevanto::browser
