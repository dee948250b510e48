/*
 * Drives the labs import against a fake labs site and checks the results, status events, log lines
 * and database rows it leaves. Tests of the worker put a job into the shared slot and call
 * run_labs_import on the test thread with short timings, so a failure reaches them as an Error.
 * The later tests go through the start and cancel commands instead, where the run happens in a
 * background task and ends in a status event, so they wait for the tasks before checking the slot.
 * The slot ties both ways together: it holds the job id, the bound tab and the cancel flag, and it
 * is guarded by labs_job_mutex.
 */
#include "browser/labs_import.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app_state.h"
#include "browser/browser_fixture.h"
#include "browser/labs_fake_site.h"
#include "browser/tab_operations.h"
#include "db/schema.h"
#include "db/sqlite_file.h"
#include "util/error.h"

namespace trevanto::browser {
namespace {

// Shrinks every wait so that a run over several pages ends in a fraction of a second, while the
// login and page deadlines stay long enough not to expire by accident. A test about one deadline
// changes just that field afterwards, for example login_timeout to 100.
LabsTiming fast_timing() {
  LabsTiming t;
  t.bind_timeout = 300;
  t.poll = 1;
  t.poll_extra = 0;
  t.login_timeout = 2000;
  t.page_timeout = 2000;
  t.user_tab_wait = 200;
  t.page_tab_wait = 200;
  t.loading_tab_wait = 200;
  t.after_tab_wait = 0;
  t.retry = 5;
  t.step_gap_first = 0;
  t.step_gap_second = 0;
  t.after_assign = 0;
  t.content_limit = 200;
  t.content_poll = 1;
  t.content_settle = 50;
  t.before_picker = 0;
  t.after_picker = 0;
  t.size_poll = 1;
  t.size_no_next = 10;
  t.reread = 1;
  t.before_click = 0;
  t.after_click = 0;
  return t;
}

// Fixture for worker and command tests alike. The worker tests use its fake site and timing
// directly; the command tests hand over their own through a LabsRunEnvironment.
class LabsImportTest : public BrowserTest {
 protected:
  // The fake site starts with tab 1, the same id that put_job binds by default, so the worker
  // finds its tab at once.
  LabsImportTest() : site(1) {}

  // The schema is set up before the connection is moved into the app state, because the local
  // handle is given up there. Path and connection change under one lock, so no other thread sees
  // one without the other. The path is also kept in the fixture so that tests can read the file on
  // their own.
  void open_database() {
    db_path = dir.path() / "labs.db";
    auto connection = db::open_connection(db_path);
    db::init_schema(connection.get());
    auto& app_state = *app::get_app_state(app);
    std::lock_guard lock(app_state.mutex);
    app_state.record.active_db_path = db_path.string();
    app_state.record.connection = std::move(connection);
  }
  // A job in the slot, bound to tab 1.
  CancelFlag put_job(std::uint64_t job_id, std::optional<std::uint64_t> tab = 1) {
    // The slot receives a copy of the job and the caller gets the flag handle, through which a
    // test can cancel the run later. A job already in the slot is replaced without its flag being
    // set.
    app::LabsImportJob job;
    job.job_id = job_id;
    job.tab_id = tab;
    std::lock_guard lock(state().labs_job_mutex);
    state().labs_job = job;
    return job.cancel;
  }
  // Blocks until the import ends. The id given to the worker must be the one in the slot, since a
  // worker whose id is no longer there ends with "CANCELLED".
  LabsRunResult run(std::uint64_t job_id = 7) {
    auto cancel = put_job(job_id);
    return run_labs_import(app, job_id, cancel, site, timing);
  }
  // Turns the Error of a run into its text. A run that succeeds gives "no error", so a comparison
  // with the expected message fails readably.
  std::string run_error(std::uint64_t job_id = 7) {
    try {
      run(job_id);
    } catch (const Error& error) {
      return error.what();
    }
    return "no error";
  }
  // Keeps the events in the order they were sent, repeats included, so three pages show up as
  // three "scraping" entries.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : events("gc-browser-labs-status")) out.push_back(e["stage"].get<std::string>());
    return out;
  }
  // A log file that was never written reads as an empty text, so counting in it gives 0.
  std::string error_log() {
    std::ifstream in(dir / "data" / "error.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Searching resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  static std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
  }

  testing::FakeLabsSite site;
  // A copy for each test; changes must be made before the run is started with it.
  LabsTiming timing = fast_timing();
  std::filesystem::path db_path;
};

TEST_F(LabsImportTest, ReadsEveryPageAndSavesTheStages) {
  open_database();
  // Three pages with two sections of one stage each give 6 stages, numbered from 0 across the
  // pages. The item pushed below makes 7.
  site.pages = testing::numbered_labs_pages(3, 2);
  site.pages[1].sections[0].second.push_back({"", ""});  // no name: not an entry
  // Page index 2, section index 1 is stage 2 * 2 + 1 = 5. Its date text cannot be read as a date,
  // and the stage must still be imported, with a NULL found_date.
  site.pages[2].sections[1].second[0].second = "irgendwann";
  site.stale_reads_after_click = 1;  // the page is slow once after each click
  LabsRunResult result = run();
  EXPECT_EQ(result.pages_visited, 3u);
  EXPECT_EQ(result.scraped, 7u);  // the nameless item keeps its adventure title as the name
  EXPECT_EQ(result.imported, 7u);
  EXPECT_EQ(result.skipped, 0u);
  // One "scraping" is sent per page. There is no closing "done" because a direct run returns its
  // result to the caller; the start command is what leads to that stage.
  EXPECT_EQ(stages(), (std::vector<std::string>{"loading_labs", "configuring_page_size", "scraping",
                                                "scraping", "scraping", "saving"}));
  // Index 4 is the third "scraping" event, after the two setup stages and pages 1 and 2. Its
  // scraped count is the running total, and nothing counts as imported before the saving stage.
  auto scraping = events("gc-browser-labs-status")[4];
  EXPECT_EQ(
      scraping.dump(),
      R"({"active":true,"error":null,"importedCount":0,"pagesVisited":3,"scrapedCount":7,"skippedCount":0,"stage":"scraping"})");

  testing::SqliteFile file(db_path);
  EXPECT_EQ(file.value("SELECT COUNT(*) FROM caches WHERE cache_type = 'Adventure Lab' AND found = 1"), "7");
  EXPECT_EQ(file.value("SELECT found_date FROM caches WHERE name = 'Abenteuer 0: Station 0'"),
            "2024-03-12T23:50:00Z");
  // COALESCE turns the NULL date into a visible mark, so the row is shown to exist without a date.
  EXPECT_EQ(file.value("SELECT COALESCE(found_date, '∅') FROM caches WHERE name = 'Abenteuer 5: Station 5'"),
            "∅");
  // Page index 1 holds adventures 2 and 3, so the item without a station name was added to
  // adventure 2 and is stored under the bare title.
  EXPECT_EQ(file.value("SELECT COUNT(*) FROM caches WHERE name = 'Abenteuer 2'"), "1");

  // The log page opened in a fresh tab that replaced the start tab.
  ASSERT_EQ(site.opened.size(), 1u);
  EXPECT_EQ(site.opened[0],
            std::string("https://labs.geocaching.com/logs/index/") + testing::FakeLabsSite::kGuid);
  EXPECT_EQ(site.closed, std::vector<std::uint64_t>{1});
  {
    // The inner block releases the mutex before put_job takes it again further down.
    std::lock_guard lock(state().labs_job_mutex);
    EXPECT_EQ(state().labs_job->tab_id, 2u);
  }
  std::string log = debug_log();
  EXPECT_NE(log.find("labs import worker bound to tab=1"), std::string::npos);
  EXPECT_NE(log.find("labs import opened fresh Linux tab=2 for https://labs.geocaching.com/logs/index/"),
            std::string::npos);
  EXPECT_NE(log.find("labs import page 3: 2 sections, 2 stages (total=7)"), std::string::npos);
  // The disabled next button on the last page is what ends this run, not a repeated page.
  EXPECT_NE(log.find(R"(labs import next button click: {"clicked":false,"count":2,"reason":"disabled"})"),
            std::string::npos);

  // A second run finds every stage in the database.
  testing::FakeLabsSite second(1);
  // The same pages go through a new fake that has tab 1 again, since the first run closed that tab
  // in its own fake. All 7 stages are recognised as known, including the one without a date and
  // the one with a bare title.
  second.pages = site.pages;
  auto cancel = put_job(8);
  LabsRunResult again = run_labs_import(app, 8, cancel, second, timing);
  EXPECT_EQ(again.imported, 0u);
  EXPECT_EQ(again.skipped, 7u);
}

TEST_F(LabsImportTest, EndsOnTheIdenticalAndTheWrappedPage) {
  open_database();
  // Covers sites whose next button still reacts on the last page: one shows the same page again,
  // the other returns to the first page.
  struct Case {
    testing::FakeLabsSite::AfterLast after_last;
    const char* line;
  };
  const Case cases[] = {
      {testing::FakeLabsSite::AfterLast::StayOnLast,
       "labs import page 3 identical to previous page; stopping cleanly"},
      {testing::FakeLabsSite::AfterLast::WrapToFirst,
       "labs import wrapped back to initial section on page 3; stopping cleanly"},
  };
  std::uint64_t job = 10;
  for (const auto& c : cases) {
    testing::FakeLabsSite fresh(1);
    // Two pages with three stages each give 6. The log names page 3 because the repeat is read as
    // a third page, but it adds neither to the pages visited nor to the stages.
    fresh.pages = testing::numbered_labs_pages(2, 3);
    fresh.after_last = c.after_last;
    // Each run needs its own job in the slot, so the id goes up with every case.
    auto cancel = put_job(job);
    LabsRunResult result = run_labs_import(app, job, cancel, fresh, timing);
    ++job;
    EXPECT_EQ(result.pages_visited, 2u) << c.line;
    EXPECT_EQ(result.scraped, 6u) << c.line;
    EXPECT_NE(debug_log().find(c.line), std::string::npos) << c.line;
  }
  // The identical page is read again 12 times before the run gives up on it.
  testing::FakeLabsSite stuck(1);
  stuck.pages = testing::numbered_labs_pages(1, 1);
  stuck.after_last = testing::FakeLabsSite::AfterLast::StayOnLast;
  auto cancel = put_job(job);
  run_labs_import(app, job, cancel, stuck, timing);
  // One read of the page, one after the click that brings the same content, then 12 repeats: 14 in
  // total.
  EXPECT_EQ(stuck.reader_runs, 1 + 1 + 12);
}

TEST_F(LabsImportTest, WaitsOnceForTheSignInAndGoesOnWhenTheUserSignsIn) {
  open_database();
  site.pages = testing::numbered_labs_pages(1, 1);
  site.signed_in = false;
  // Signs in from a second thread 200 ms into the run, well inside the login_timeout of 2000,
  // while the worker is polling for the user id.
  std::thread sign_in([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    site.signed_in = true;
  });
  LabsRunResult result = run();
  sign_in.join();
  EXPECT_EQ(result.imported, 1u);
  auto s = stages();
  // The stage is sent once although the worker polls many times during the 200 ms.
  EXPECT_EQ(std::count(s.begin(), s.end(), "waiting_login"), 1);
  EXPECT_EQ(s.front(), "waiting_login");
}

TEST_F(LabsImportTest, LoginDeadlineEndsTheRun) {
  open_database();
  site.signed_in = false;
  // Nobody signs in here, so the run lasts as long as this deadline; 100 keeps it short.
  timing.login_timeout = 100;
  EXPECT_EQ(run_error(),
            "Zeitüberschreitung beim Warten auf die Geocaching.com-Anmeldung (publicGuid nicht gefunden).");
  // No "error" stage follows, because a direct run throws to its caller and leaves reporting to
  // whoever started it.
  EXPECT_EQ(stages(), std::vector<std::string>{"waiting_login"});
}

TEST_F(LabsImportTest, TakesOnlyAWellFormedUserIdIntoTheAddress) {
  open_database();
  site.pages = testing::numbered_labs_pages(1, 1);
  // The blanks around the id are cut off, while its upper-case letters go into the address
  // unchanged.
  site.guid = " 0A1B2C3D-4E5F-6789-ABCD-EF0123456789 ";
  EXPECT_EQ(run().imported, 1u);
  EXPECT_EQ(site.opened, std::vector<std::string>{
                             "https://labs.geocaching.com/logs/index/0A1B2C3D-4E5F-6789-ABCD-EF0123456789"});

  testing::FakeLabsSite hostile(1);
  // An id with path parts would lead to another page. It is treated as if no id had been found, so
  // the worker keeps waiting until the login deadline and opens nothing.
  hostile.guid = "../../account/x";
  timing.login_timeout = 100;
  auto cancel = put_job(9);
  try {
    run_labs_import(app, 9, cancel, hostile, timing);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "Zeitüberschreitung beim Warten auf die Geocaching.com-Anmeldung (publicGuid nicht gefunden).");
  }
  EXPECT_TRUE(hostile.opened.empty());
  EXPECT_NE(debug_log().find("labs import ignored a publicGuid that is no user id"), std::string::npos);
}

TEST_F(LabsImportTest, LooksForTheIdOnTheSearchPageOnce) {
  open_database();
  site.pages = testing::numbered_labs_pages(1, 1);
  // The user is signed in but the start page does not show the id. The worker then navigates its
  // own tab to the search page, exactly once; the log page does not appear in navigations because
  // it opens in a fresh tab.
  site.guid_on_start_page = false;
  EXPECT_EQ(run().imported, 1u);
  EXPECT_EQ(site.navigations, std::vector<std::string>{"https://www.geocaching.com/play/search"});
  EXPECT_NE(debug_log().find("labs import: publicGuid not on start page, trying /play/search"),
            std::string::npos);
  EXPECT_EQ(stages().front(), "loading_labs");  // no waiting for a sign-in
}

TEST_F(LabsImportTest, KeepsToItsOwnTabAtTheTabLimitOrWhenNoTabOpens) {
  open_database();
  // Two ways to get no fresh tab: the tab count is already at kMaxTabs, or there is room with 3
  // tabs but opening fails. In both cases the worker must load the log page in its own tab and
  // close nothing, or it would lose the only tab it has.
  for (bool at_limit : {true, false}) {
    testing::FakeLabsSite fresh(1);
    fresh.pages = testing::numbered_labs_pages(1, 1);
    fresh.fake_tab_count = at_limit ? kMaxTabs : 3;
    fresh.fail_open = !at_limit;
    auto cancel = put_job(20);
    run_labs_import(app, 20, cancel, fresh, timing);
    EXPECT_TRUE(fresh.opened.empty());
    EXPECT_TRUE(fresh.closed.empty());
    ASSERT_EQ(fresh.navigations.size(), 1u);
    EXPECT_EQ(fresh.navigations[0],
              std::string("https://labs.geocaching.com/logs/index/") + testing::FakeLabsSite::kGuid);
  }
  std::string log = debug_log();
  EXPECT_NE(log.find("labs import fresh Linux tab failed (Maximal 15 Browser-Tabs gleichzeitig möglich.), "
                     "falling back to navigate_job_tab"),
            std::string::npos);
  EXPECT_NE(log.find("labs import fresh Linux tab failed (Hauptfenster nicht gefunden.), falling back"),
            std::string::npos);
}

TEST_F(LabsImportTest, BindingEndsWithoutATabOrWhenTheSlotMovesOn) {
  open_database();
  // With no tab bound to the job, the worker waits until bind_timeout has passed and then gives
  // up.
  auto cancel = put_job(30, std::nullopt);
  try {
    run_labs_import(app, 30, cancel, site, timing);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Browser-Tab konnte nicht initialisiert werden.");
  }
  // The slot now belongs to job 31. The flag of job 30 was never set, so the "CANCELLED" below
  // comes from the changed id alone.
  put_job(31);
  try {
    run_labs_import(app, 30, cancel, site, timing);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "CANCELLED");
  }
}

TEST_F(LabsImportTest, ACancelEndsTheRunAndLeavesTheDatabaseAlone) {
  open_database();
  // Fifty pages with a 20 ms pause before each click take about a second, so the cancel after the
  // second read arrives while pages are still being read.
  site.pages = testing::numbered_labs_pages(50, 1);
  timing.before_click = 20;
  auto cancel = put_job(40);
  std::thread stop([&] {
    waitFor([&] { return site.reader_runs >= 2; });
    cancel->store(true);
  });
  try {
    run_labs_import(app, 40, cancel, site, timing);
    // Records the failure without leaving the test. FAIL would return before stop.join(), and
    // destroying a joinable thread terminates the program.
    ADD_FAILURE() << "not cancelled";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "CANCELLED");
  }
  stop.join();
  testing::SqliteFile file(db_path);
  // Pages had already been read at this point, but stages are written only once all pages are
  // collected, so a cancelled run leaves no partial import.
  EXPECT_EQ(file.value("SELECT COUNT(*) FROM caches"), "0");
}

TEST_F(LabsImportTest, TabWaitNeedsThreeReadyPollsAndReturnsAfterItsTimeOut) {
  std::atomic<bool> cancel{false};
  struct Case {
    const char* url;
    bool loading;
  };
  // None of these tabs counts as ready: a blank page, an empty address and a page that is still
  // loading. After the 60 ms the wait returns the tab as it stands instead of throwing, so the
  // caller has to check the address itself.
  for (const Case& c : {Case{"about:blank", false}, Case{"", false}, Case{"https://x.test/", true}}) {
    testing::FakeLabsSite blank(5);
    blank.navigate(5, c.url);
    blank.set_loading(5, c.loading);
    auto begin = std::chrono::steady_clock::now();
    ReadyTab tab = wait_for_tab_ready(state(), blank, 5, cancel, 60, timing);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(60)) << c.url;
    EXPECT_EQ(tab.url, c.url);
    EXPECT_EQ(tab.label, "gc-browser-tab-5");
  }
  testing::FakeLabsSite ready(5);
  // The limit of 100000 is far beyond what the test could sit through, so it passes in good time
  // only if readiness ends the wait early.
  EXPECT_EQ(wait_for_tab_ready(state(), ready, 5, cancel, 100000, timing).url, "https://www.geocaching.com/");
  ready.close_from_outside(5);
  try {
    wait_for_tab_ready(state(), ready, 5, cancel, 100000, timing);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Der Browser-Tab wurde geschlossen.");
  }
  cancel = true;
  try {
    // The tab is still closed here, yet the result is "CANCELLED" and not the message about the
    // closed tab: a cancel takes precedence.
    wait_for_tab_ready(state(), ready, 5, cancel, 100000, timing);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "CANCELLED");
  }
}

// The result is true when the full time has passed and false when the flag is set. The flag counts
// even for a wait of 0, so a caller can use that as a plain check.
TEST_F(LabsImportTest, SleepCancellable) {
  std::atomic<bool> flag{true};
  auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep_cancellable(flag, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  EXPECT_FALSE(sleep_cancellable(flag, 0));
  flag = false;
  EXPECT_TRUE(sleep_cancellable(flag, 0));
  EXPECT_TRUE(sleep_cancellable(flag, 30));
}

TEST_F(LabsImportTest, StatusPayloadAndTheErrorLogEntry) {
  LabsStatus status;
  status.stage = "error";
  status.error = "Kaputt gegangen";
  // The payload text has its own key order, whereas the events dumped elsewhere in these tests
  // list their keys alphabetically, so the two forms cannot be compared as strings.
  EXPECT_EQ(labs_status_payload(status),
            R"({"active":false,"stage":"error","pagesVisited":0,"scrapedCount":0,"importedCount":0,)"
            R"("skippedCount":0,"error":"Kaputt gegangen"})");
  // Sending a status with stage "error" also writes its message to the error log. The "done"
  // status below adds no entry, so the count stays at 1.
  emit_labs_status(app, status);
  EXPECT_EQ(count(error_log(), "[browser.labs] Kaputt gegangen"), 1u);
  status.error.reset();
  status.stage = "done";
  emit_labs_status(app, status);
  EXPECT_EQ(count(error_log(), "browser.labs"), 1u);
}

// ---- the commands ----

TEST_F(LabsImportTest, StartNeedsAnOpenDatabaseAndCancelWithoutAJobDoesNothing) {
  EXPECT_EQ(error("gc_browser_start_labs_import"),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  ok("gc_browser_cancel_labs_import");
  EXPECT_TRUE(events("gc-browser-labs-status").empty());
}

TEST_F(LabsImportTest, StartWithoutATabLeavesTheStartPagePendingAndACancelEndsIt) {
  open_database();
  ok("gc_browser_start_labs_import");
  {
    // With no tab to load it, the start page is left here for the first tab to pick up. The lock
    // ends with the block, before the cancel command runs.
    std::lock_guard lock(state().pending_start_url_mutex);
    EXPECT_EQ(state().pending_start_url, "https://www.geocaching.com/");
  }
  ok("gc_browser_cancel_labs_import");
  // The worker ends on its own thread after the command has returned, and without this wait its
  // status could still be outstanding.
  wait_for_tasks();
  // The cancel command and the ending worker each send a "cancelled", matching the two separate
  // log lines below.
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "cancelled", "cancelled"}));
  EXPECT_EQ(
      events("gc-browser-labs-status")[0].dump(),
      R"({"active":true,"error":null,"importedCount":0,"pagesVisited":0,"scrapedCount":0,"skippedCount":0,"stage":"opening"})");
  std::string log = debug_log();
  EXPECT_NE(log.find("starting Found Adventure Labs browser import"), std::string::npos);
  EXPECT_NE(log.find("Found Adventure Labs import cancelled by user"), std::string::npos);
  EXPECT_NE(log.find("labs import cancelled"), std::string::npos);
  std::lock_guard lock(state().labs_job_mutex);
  EXPECT_FALSE(state().labs_job);
}

TEST_F(LabsImportTest, ASecondStartCancelsTheFirstAndRunsToDone) {
  open_database();
  auto environment = std::make_shared<LabsRunEnvironment>();
  environment->timing = fast_timing();
  // Both jobs wait without a tab until show() creates one, so the bind deadline must outlast the
  // two start commands.
  environment->timing.bind_timeout = 5000;
  // Called for each run, so every worker owns a fake site of its own.
  environment->driver = [](app::AppHandle&) -> std::unique_ptr<LabsDriver> {
    auto fake = std::make_unique<testing::FakeLabsSite>(1);
    fake->pages = testing::numbered_labs_pages(2, 2);
    return fake;
  };
  app.states().manage(environment);
  ok("gc_browser_start_labs_import");
  // Takes over the slot from the first job, whose worker then ends as cancelled without having
  // bound a tab.
  ok("gc_browser_start_labs_import");
  show();  // the first tab binds the waiting job
  ASSERT_TRUE(waitFor([&] {
    auto s = stages();
    return std::find(s.begin(), s.end(), "done") != s.end();
  }));
  wait_for_tasks();
  auto s = stages();
  EXPECT_EQ(s[0], "opening");
  EXPECT_EQ(s[1], "opening");
  // The first worker ends at some moment after the second start, so its status is counted and not
  // looked for at a fixed position.
  EXPECT_EQ(std::count(s.begin(), s.end(), "cancelled"), 1);
  auto done = events("gc-browser-labs-status").back();
  EXPECT_EQ(
      done.dump(),
      R"({"active":false,"error":null,"importedCount":4,"pagesVisited":2,"scrapedCount":4,"skippedCount":0,"stage":"done"})");
  EXPECT_NE(debug_log().find("labs import finished: pages=2 scraped=4 imported=4 skipped=0"),
            std::string::npos);
  std::lock_guard lock(state().labs_job_mutex);
  EXPECT_FALSE(state().labs_job);
}

TEST_F(LabsImportTest, AFailedRunSendsOneErrorStatus) {
  open_database();
  auto environment = std::make_shared<LabsRunEnvironment>();
  environment->timing = fast_timing();
  // No tab is ever shown in this test, so binding fails after 50 ms.
  environment->timing.bind_timeout = 50;
  app.states().manage(environment);
  ok("gc_browser_start_labs_import");
  ASSERT_TRUE(waitFor([&] { return stages().size() >= 2; }));
  wait_for_tasks();
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "error"}));
  EXPECT_EQ(events("gc-browser-labs-status")[1]["error"], "Browser-Tab konnte nicht initialisiert werden.");
  std::string log = error_log();
  // The failure leaves two different lines in the error log, one from the status and one from the
  // run itself, and each may appear once.
  EXPECT_EQ(count(log, "[browser.labs] Browser-Tab konnte nicht initialisiert werden."), 1u);
  EXPECT_EQ(count(log, "labs import error: Browser-Tab konnte nicht initialisiert werden."), 1u);
}

}  // namespace
}  // namespace trevanto::browser
