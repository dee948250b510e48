// The browser area against fake web views: bounds, the first tab, hidden and shown layouts, job binding.
#include "browser/browser_area.h"

#include "browser/tab_state.h"
#include "browser_fixture.h"

namespace trevanto::browser {
namespace {

// Drives the browser area through its commands and layout functions, and checks the outcome in the
// fake web views, the tab records, the emitted events and the debug log. Most tests start with
// show(), whose first visible sync creates tab 1; later syncs and resizes lay out the views that
// exist by then. New-window requests and resizes finish in background tasks, so wait_for_tasks()
// has to come before their results are read. Job and start-address fields are shared with the code
// under test and are read and written under their own mutexes.
TEST_F(BrowserTest, BoundsKeepTheAreaInsideTheWindow) {
  struct Case {
    double top_offset;
    // The offset is held between 1 and the height less 1, so the main page's band and the area
    // both keep at least one pixel. With a height of 700, 116 leaves 584, -5 is raised to 1 and
    // leaves 699, and 5000 is cut to 699 and leaves 1.
    double top, area_height;
  };
  // A content box of 1000 × 700.
  const Case cases[] = {{0, 1, 699},   {-5, 1, 699},  {116, 116, 584},
                        {699, 699, 1}, {700, 699, 1}, {5000, 699, 1}};
  for (const auto& c : cases) {
    BrowserBounds b = browser_bounds(app, views(), c.top_offset);
    EXPECT_EQ(b.width, 1000);
    EXPECT_EQ(b.height, 700);
    EXPECT_EQ(b.top, c.top) << c.top_offset;
    EXPECT_EQ(b.area_height, c.area_height) << c.top_offset;
  }
}

TEST_F(BrowserTest, BoundsFallBackToTheInnerSizeWhenTheMainThreadIsLate) {
  views().scale = 2.0;
  // The inner size is divided by the scale: 1600 × 1000 at 2.0 gives 800 × 500. That differs from
  // the content box of 1000 × 700, so the width alone tells which source was used.
  views().inner = std::pair{1600.0, 1000.0};
  views().block_main_thread();
  BrowserBounds b = browser_bounds(app, views(), 50);
  // The main thread has to run again before the second call, which expects an answer from it in
  // time.
  views().release_main_thread();
  EXPECT_EQ(b.width, 800);
  EXPECT_EQ(b.height, 500);
  EXPECT_EQ(b.top, 50);
  // This log line is written only when the content box was read, so its absence confirms the
  // fallback.
  EXPECT_EQ(debug_log().find("linux bounds"), std::string::npos);

  b = browser_bounds(app, views(), 50);  // in time: the content box
  EXPECT_EQ(b.width, 1000);
  EXPECT_NE(debug_log().find("linux bounds: inner_log=800.0x500.0 vbox_alloc=1000.0x700.0 scale=2.00"),
            std::string::npos);
}

TEST_F(BrowserTest, BoundsNeedTheInnerSize) {
  // A text in place of the pair makes reading the size fail, and the text ends up behind the
  // German prefix. The content box does not stand in for a missing inner size.
  views().inner = std::string("no window");
  EXPECT_THROW(
      {
        try {
          browser_bounds(app, views(), 50);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Fenstergröße konnte nicht gelesen werden: no window");
          // The inner catch exists only to compare the text; without the rethrow EXPECT_THROW
          // would see no exception.
          throw;
        }
      },
      Error);
}

TEST_F(BrowserTest, FirstVisibleSyncCreatesTabOneAndShrinksTheMainPage) {
  show(0);
  auto main = views().view("main");
  ASSERT_TRUE(main);
  // The main page has a height of its own while the area is shown, so it must not follow the
  // window's size by itself.
  EXPECT_FALSE(main->auto_resize);
  EXPECT_EQ(main->bounds.height, 1);  // the band above an area at y = 1
  EXPECT_EQ(main->bounds.width, 1000);
  auto first = views().view("gc-browser-tab-1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->url, "https://www.geocaching.com/");
  EXPECT_TRUE(first->visible);
  EXPECT_EQ(first->bounds.y, 1);
  EXPECT_EQ(first->bounds.width, 1000);
  EXPECT_EQ(first->bounds.height, 699);
  EXPECT_NE(first->init_script.find("__trvnScanPage"), std::string::npos);
  EXPECT_EQ(tab_ids(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(active_id(), 1u);
  auto changed = events("gc-browser-tabs-changed");
  ASSERT_FALSE(changed.empty());
  // The last event is the one compared, so the test does not depend on how many were sent on the
  // way.
  EXPECT_EQ(changed.back()["activeTabId"], 1);
  EXPECT_EQ(changed.back()["tabs"][0]["title"], "geocaching.com");
  EXPECT_NE(debug_log().find("apply_layout visible=true top_offset=0.0 win=1000.0x700.0"), std::string::npos);
  EXPECT_NE(debug_log().find("creating tab id=1 label=gc-browser-tab-1 at (0.0, 1.0) size 1000.0x699.0 "
                             "url=https://www.geocaching.com/"),
            std::string::npos);
}

TEST_F(BrowserTest, HiddenSyncRestoresTheMainPageAndHidesEveryTab) {
  show(120);
  // The new tab becomes the active one, which is why tab 2 and not tab 1 returns at the end.
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/play/search"}});
  // The offset is still sent, but a hidden area takes no room: the main page gets the full 700.
  ok("gc_browser_sync", {{"visible", false}, {"topOffset", 120}});
  auto main = views().view("main");
  EXPECT_TRUE(main->auto_resize);
  EXPECT_EQ(main->bounds.height, 700);
  EXPECT_FALSE(views().view("gc-browser-tab-1")->visible);
  EXPECT_FALSE(views().view("gc-browser-tab-2")->visible);

  show(120);  // only the active tab comes back
  EXPECT_FALSE(views().view("gc-browser-tab-1")->visible);
  EXPECT_TRUE(views().view("gc-browser-tab-2")->visible);
  EXPECT_EQ(views().view("gc-browser-tab-2")->bounds.y, 120);
}

TEST_F(BrowserTest, PendingStartUrlOpensTheFirstTab) {
  // With no tab to load it, the address is stored without its surrounding blanks, and no tab or
  // event appears until the area is shown.
  ok("gc_browser_open_url", {{"url", " https://www.geocaching.com/geocache/GC12ABC "}});
  EXPECT_TRUE(tab_ids().empty());
  EXPECT_TRUE(events("gc-browser-tabs-changed").empty());
  show();
  EXPECT_EQ(views().view("gc-browser-tab-1")->url, "https://www.geocaching.com/geocache/GC12ABC");
  EXPECT_EQ(tab(1).gc_code, "GC12ABC");
  // The stored address is used up by the first tab and must be empty afterwards.
  std::lock_guard lock(state().pending_start_url_mutex);
  EXPECT_FALSE(state().pending_start_url);
}

TEST_F(BrowserTest, WaitingJobsAreBoundToTheFirstTab) {
  {
    // Each lock ends with its block, so none is held while show() binds the jobs.
    std::lock_guard lock(state().pq_job_mutex);
    state().pq_job = app::PqImportJob{};
    state().pq_job->job_id = 1;
  }
  {
    std::lock_guard lock(state().labs_job_mutex);
    state().labs_job = app::LabsImportJob{};
    state().labs_job->tab_id = 7;  // bound already: stays
  }
  show();
  {
    std::lock_guard lock(state().pq_job_mutex);
    EXPECT_EQ(state().pq_job->tab_id, 1u);
  }
  {
    std::lock_guard lock(state().labs_job_mutex);
    EXPECT_EQ(state().labs_job->tab_id, 7u);
  }
  EXPECT_NE(debug_log().find("bound pending PQ import job to initial tab=1"), std::string::npos);
  EXPECT_EQ(debug_log().find("bound pending Labs import job"), std::string::npos);
}

TEST_F(BrowserTest, ProjectGcTabTakesTheWaitingProjectGcJob) {
  show();
  {
    std::lock_guard lock(state().pgc_job_mutex);
    // The job is set after tab 1 exists, so the binding done for a first tab cannot take it. The
    // Project-GC tab opened next has id 2 and does.
    state().pgc_job = app::PgcVgpsJob{};
  }
  ok("gc_browser_new_tab", {{"url", "https://project-gc.com/Tools/VirtualGPS"}});
  std::lock_guard lock(state().pgc_job_mutex);
  EXPECT_EQ(state().pgc_job->tab_id, 2u);
}

TEST_F(BrowserTest, FailedCreationLeavesNoRecord) {
  // The error text stays in force until it is reset, and the command puts its own prefix before
  // it.
  views().fail_create = "no web view";
  EXPECT_EQ(error("gc_browser_sync", {{"visible", true}, {"topOffset", 100}}),
            "Browser-Tab konnte nicht erstellt werden: no web view");
  EXPECT_TRUE(tab_ids().empty());
  EXPECT_FALSE(active_id());
  EXPECT_NE(debug_log().find("gc_browser_sync error: Browser-Tab konnte nicht erstellt werden: no web view"),
            std::string::npos);
  views().fail_create.reset();
  show();
  EXPECT_EQ(tab_ids(), std::vector<std::uint64_t>{2});  // ids are never used twice
}

TEST_F(BrowserTest, PlacingTheActiveTabReportsItsFailures) {
  show();
  // A failure is keyed by operation and view label, so it hits this one step of this one tab.
  views().fail_op["bounds:gc-browser-tab-1"] = "gone";
  EXPECT_EQ(error("gc_browser_sync", {{"visible", true}, {"topOffset", 100}}),
            "Browser-Größe konnte nicht gesetzt werden: gone");
  // The bounds failure has to go first, or the sync would stop there again and never reach the
  // show step.
  views().fail_op.clear();
  views().fail_op["show:gc-browser-tab-1"] = "hidden";
  EXPECT_EQ(error("gc_browser_sync", {{"visible", true}, {"topOffset", 100}}),
            "Browser konnte nicht eingeblendet werden: hidden");
}

TEST_F(BrowserTest, NewWindowRequestsOpenOnlyWebAddresses) {
  show();
  views().fire_new_window("gc-browser-tab-1", "mailto:someone@example.org");
  views().fire_new_window("gc-browser-tab-1", "file:///etc/passwd");
  // Without the wait, the check for a single tab could pass simply because the requests had not
  // been handled yet.
  wait_for_tasks();
  EXPECT_EQ(tab_ids(), std::vector<std::uint64_t>{1});
  views().fire_new_window("gc-browser-tab-1", "https://www.geocaching.com/geocache/GC77");
  wait_for_tasks();
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(active_id(), 2u);
  // A refused address is still written to the log.
  EXPECT_NE(debug_log().find("tab=1 on_new_window url=mailto:someone@example.org"), std::string::npos);
}

TEST_F(BrowserTest, ResizeRelaysTheStoredLayout) {
  relayout_after_resize(app);  // hidden, no tab: nothing
  wait_for_tasks();
  EXPECT_EQ(debug_log().find("apply_layout"), std::string::npos);
  show(100);
  // With the stored offset of 100, a height of 900 leaves 800 for the tab.
  views().content_box = std::pair{1200.0, 900.0};
  relayout_after_resize(app);
  wait_for_tasks();
  EXPECT_EQ(views().view("gc-browser-tab-1")->bounds.width, 1200);
  EXPECT_EQ(views().view("gc-browser-tab-1")->bounds.height, 800);
  ok("gc_browser_sync", {{"visible", false}, {"topOffset", 100}});
  views().content_box = std::pair{900.0, 600.0};
  relayout_after_resize(app);  // hidden with a tab: the main page gets the new full size
  wait_for_tasks();
  EXPECT_EQ(views().view("main")->bounds.width, 900);
  EXPECT_EQ(views().view("main")->bounds.height, 600);
}

TEST(BrowserHeadless, CommandsWithoutAMainWindow) {
  testing::TempDir dir;
  app::HeadlessApp app;
  wiring::setup_core(app, dir / "data");
  app::Dispatcher dispatcher;
  wiring::register_all_commands(dispatcher);
  auto sync = app::call_and_wait(dispatcher, app, "gc_browser_sync", {{"visible", true}, {"topOffset", 100}});
  EXPECT_FALSE(sync.ok);
  EXPECT_EQ(sync.text, "Hauptfenster nicht gefunden.");
  auto tab = app::call_and_wait(dispatcher, app, "gc_browser_new_tab", Json::object());
  EXPECT_EQ(tab.text, "Hauptfenster nicht gefunden.");
  // Reload has no tab to act on and still succeeds, while the quick add below reports that the
  // browser is not open.
  auto reload = app::call_and_wait(dispatcher, app, "gc_browser_reload", Json::object());
  EXPECT_TRUE(reload.ok);
  auto quick = app::call_and_wait(dispatcher, app, "gc_browser_quick_add_cache", Json::object());
  EXPECT_EQ(quick.text, "Browser ist nicht geöffnet.");
}

}  // namespace
}  // namespace trevanto::browser
