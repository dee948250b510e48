// The Project-GC VirtualGPS job through its commands, driven by fake page loads and title messages of its
// tab, with the follow-up delay shortened.
#include "browser/pgc_job.h"

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/error_log.h"
#include "app/macro_browser.h"
#include "browser/browser_tasks.h"
#include "browser/macro_browser_bridge.h"
#include "browser/tab_state.h"
#include "browser_fixture.h"
#include "testing/pgc_followups.h"

namespace trevanto::browser {
namespace {

using app::PageLoadPhase;
using app::PgcVgpsStage;

constexpr std::string_view kHome = "https://project-gc.com/";
constexpr std::string_view kVgps = "https://project-gc.com/User/VirtualGPS";
constexpr std::chrono::milliseconds kShortFollowup{30};

Json codes(std::size_t n) {
  Json list = Json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(fmt::format("GC{:05}", i));
  return list;
}

class PgcJobTest : public BrowserTest {
 protected:
  // From now on the follow-up steps wait until run_followups() runs them.
  void hold_followups() { followups.hold(); }
  // The follow-up steps held so far, taken out.
  std::vector<std::function<void()>> take_followups() { return followups.take_held(); }
  // Runs the follow-up steps held so far on the test's thread; how many there were.
  std::size_t run_followups() {
    auto steps = take_followups();
    for (auto& step : steps) step();
    views().drain_main_thread();
    return steps.size();
  }
  testing::PgcFollowupControl& followups = testing::PgcFollowupControl::install(app, kShortFollowup);

  void start(std::size_t n, const std::string& name = "TRVN_Home") {
    ok("gc_browser_start_pgc_vgps_import", {{"listName", name}, {"gcCodes", codes(n)}});
  }
  // A job of 1500 codes (two batches) whose create form was submitted, its follow-up held; its tab's label.
  std::string submitted_create_of_1500() {
    show();
    start(1500);
    const std::string label = job_label();
    load(label, kVgps);
    hold_followups();
    message(label, "submitted_create");
    return label;
  }
  // The job's tab after a start with the browser shown: the second tab.
  std::string job_label() { return tab_label(job().tab_id.value_or(0)); }
  app::PgcVgpsJob job() {
    std::lock_guard lock(state().pgc_job_mutex);
    return state().pgc_job.value_or(app::PgcVgpsJob{});
  }
  bool has_job() {
    std::lock_guard lock(state().pgc_job_mutex);
    return state().pgc_job.has_value();
  }
  void load(const std::string& label, std::string_view url) {
    views().fire_page_load(label, PageLoadPhase::Started, std::string(url));
    views().fire_page_load(label, PageLoadPhase::Finished, std::string(url));
  }
  void message(const std::string& label, const std::string& text) {
    views().fire_title(label, "__TRVN_PGC__:" + text + "|" + std::to_string(++seq));
  }
  std::vector<std::string> scripts(const std::string& label) { return views().view(label)->scripts; }
  // The newest job script started in the tab ("" when none).
  std::string last_job_script(const std::string& label) {
    auto all = scripts(label);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->find("__trvnPgcRunId") != std::string::npos) return *it;
    return "";
  }
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : events("gc-browser-pgc-status")) out.push_back(e["stage"].get<std::string>());
    return out;
  }
  // The last status as sent (key order included).
  std::string last_status_text() {
    std::string text;
    for (const auto& e : app.events())
      if (e.name == "gc-browser-pgc-status") text = e.payload;
    return text;
  }
  Json last_status() {
    auto all = events("gc-browser-pgc-status");
    return all.empty() ? Json() : all.back();
  }
  int seq = 0;
};

TEST_F(PgcJobTest, StartRefusesListsWithoutGcCodes) {
  show();
  EXPECT_EQ(error("gc_browser_start_pgc_vgps_import",
                  {{"listName", "x"}, {"gcCodes", {"LAB00001", "lab7", "GC", " "}}}),
            "Keine gültigen GC-Codes zum Importieren vorhanden (Adventure Labs werden nicht an Project-GC "
            "übergeben).");
  EXPECT_TRUE(events("gc-browser-pgc-status").empty());
  EXPECT_FALSE(has_job());
  EXPECT_EQ(tab_ids().size(), 1u);
  EXPECT_FALSE(call("gc_browser_start_pgc_vgps_import", {{"listName", "x"}}).ok);  // gcCodes missing
}

TEST_F(PgcJobTest, TwentyFiveHundredCodesRunThroughCreateTwoAddsAndTheBuild) {
  hold_followups();  // the page loads come first here
  show();
  start(2500, "  TRVN_Home ");
  ASSERT_EQ(tab_ids().size(), 2u);
  auto j = job();
  EXPECT_EQ(j.tab_id, 2u);
  EXPECT_EQ(j.list_name, "TRVN_Home");
  ASSERT_EQ(j.batches.size(), 3u);
  EXPECT_EQ(j.batches[2].size(), 500u);
  EXPECT_EQ(views().view("gc-browser-tab-2")->url, kHome);
  EXPECT_EQ(last_status_text(),
            R"({"active":true,"stage":"opening","listName":"TRVN_Home","currentBatch":1,"totalBatches":3,)"
            R"("importedCodes":0,"totalCodes":2500,"error":null})");
  const std::string label = job_label();

  load(label, kHome);  // the home script finds the way
  EXPECT_NE(last_job_script(label).find("sendPgc(\"clicked_vgps\")"), std::string::npos);
  message(label, "clicked_vgps");
  EXPECT_EQ(job().stage, PgcVgpsStage::WaitingForVgpsPage);
  load(label, kVgps);
  EXPECT_EQ(job().stage, PgcVgpsStage::CreatingList);
  std::string create = last_job_script(label);
  EXPECT_NE(create.find("var LIST_NAME = \"TRVN_Home\";"), std::string::npos);
  EXPECT_NE(create.find("\"GC00000,GC00001,"), std::string::npos);
  EXPECT_NE(create.find(",GC00999\";"), std::string::npos);
  EXPECT_EQ(create.find("GC01000"), std::string::npos);
  message(label, "creating_list");
  message(label, "submitted_create");
  EXPECT_EQ(job().stage, PgcVgpsStage::WaitingAfterCreate);
  views().fire_page_load(label, PageLoadPhase::Started, std::string(kVgps));  // the form posts
  views().fire_page_load(label, PageLoadPhase::Finished, std::string(kVgps));
  EXPECT_EQ(job().stage, PgcVgpsStage::AddingBatch);
  EXPECT_EQ(job().batch_index, 1u);
  EXPECT_NE(last_job_script(label).find("var CHUNK_IDX = 1;\n    var CODES_CSV = \"GC01000,"),
            std::string::npos);
  message(label, "submitted_add|1");
  load(label, kVgps);
  EXPECT_EQ(job().batch_index, 2u);
  Json adding = last_status();
  EXPECT_EQ(adding["stage"], "adding");
  EXPECT_EQ(adding["currentBatch"], 3);
  EXPECT_EQ(adding["importedCodes"], 2000);
  std::string add = last_job_script(label);
  EXPECT_NE(add.find("var CODES_CSV = \"GC02000,"), std::string::npos);
  EXPECT_NE(add.find(",GC02499\";"), std::string::npos);
  message(label, "submitted_add|2");
  load(label, kVgps);
  EXPECT_EQ(job().stage, PgcVgpsStage::OpeningBuildGpx);
  EXPECT_NE(last_job_script(label).find("vgps-menu-build-gpx"), std::string::npos);
  message(label, "opened_build_gpx");
  EXPECT_FALSE(has_job());
  EXPECT_EQ(run_followups(), 3u);  // after the page loads: each finds the job gone
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "opening", "creating", "creating", "adding",
                                                "adding", "adding", "adding", "done"}));
  EXPECT_EQ(last_status_text(),
            R"({"active":false,"stage":"done","listName":"TRVN_Home","currentBatch":3,"totalBatches":3,)"
            R"("importedCodes":2500,"totalCodes":2500,"error":null})");
  std::string log = debug_log();
  for (auto line :
       {"starting PGC VirtualGPS import list='TRVN_Home' total_codes=2500 batches=3\n",
        "tab=2 pgc page_load finished stage=WaitingForHome on_vgps=false chunk=1/3 "
        "url=https://project-gc.com/\n",
        "tab=2 pgc page_load finished stage=WaitingAfterAdd on_vgps=true chunk=3/3 "
        "url=https://project-gc.com/User/VirtualGPS\n",
        "tab=2 pgc import finished & build-gpx triggered list='TRVN_Home' total=2500 detail=None\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The follow-up step and the page load race for the same wait: whichever comes first moves the job on.
TEST_F(PgcJobTest, FollowUpAndPageLoadInEitherOrder) {
  const std::string label = submitted_create_of_1500();
  // No page load: the follow-up adds batch 1 once the tab is idle.
  EXPECT_EQ(run_followups(), 1u);
  EXPECT_EQ(job().stage, PgcVgpsStage::AddingBatch);
  EXPECT_EQ(job().batch_index, 1u);
  EXPECT_NE(debug_log().find("tab=2 pgc dispatching add batch idx=1 (2s post-submit)\n"), std::string::npos);
  EXPECT_NE(last_job_script(label).find("var CHUNK_IDX = 1;"), std::string::npos);
  // The page load comes first: the follow-up then finds another stage and does nothing.
  message(label, "submitted_add|1");
  load(label, kVgps);
  EXPECT_EQ(job().stage, PgcVgpsStage::OpeningBuildGpx);
  const auto count = scripts(label).size();
  EXPECT_EQ(run_followups(), 1u);
  EXPECT_EQ(scripts(label).size(), count);
  EXPECT_EQ(debug_log().find("all batches submitted"), std::string::npos);
}

TEST_F(PgcJobTest, FollowUpStartsTheBuildAndWaitsWhileTheTabLoads) {
  show();
  start(1000);
  const std::string label = job_label();
  load(label, kVgps);
  views().fire_page_load(label, PageLoadPhase::Started, std::string(kVgps));  // still loading
  hold_followups();
  message(label, "submitted_create");
  EXPECT_EQ(run_followups(), 1u);
  EXPECT_EQ(job().stage, PgcVgpsStage::WaitingAfterCreate);
  // The end of the load moves it on instead; a load elsewhere during the build ends it as done.
  views().fire_page_load(label, PageLoadPhase::Finished, std::string(kVgps));
  EXPECT_EQ(job().stage, PgcVgpsStage::OpeningBuildGpx);
  load(label, "https://project-gc.com/Tools/");
  EXPECT_FALSE(has_job());
  EXPECT_EQ(last_status()["stage"], "done");
  EXPECT_EQ(last_status()["importedCodes"], 1000);

  followups.run_after(kShortFollowup);
  start(1000);
  const std::string second = job_label();
  load(second, kVgps);
  message(second, "submitted_create");
  // The follow-up on its own thread: its build script is the last thing it does.
  ASSERT_TRUE(
      waitFor([&] { return last_job_script(second).find("vgps-menu-build-gpx") != std::string::npos; }));
  EXPECT_EQ(job().stage, PgcVgpsStage::OpeningBuildGpx);
  EXPECT_NE(debug_log().find("pgc all batches submitted; waiting 2s and opening #vgps-menu-build-gpx\n"),
            std::string::npos);
  EXPECT_NE(last_job_script(second).find("vgps-menu-build-gpx"), std::string::npos);
}

TEST_F(PgcJobTest, OneBatchEndsDoneOnALoadElsewhereAfterTheCreate) {
  show();
  start(1000);
  const std::string label = job_label();
  load(label, kVgps);
  message(label, "submitted_create");
  load(label, "https://project-gc.com/Home/Index");
  EXPECT_FALSE(has_job());
  EXPECT_EQ(last_status()["stage"], "done");
  EXPECT_EQ(last_status()["importedCodes"], 1000);
  EXPECT_EQ(last_status()["totalCodes"], 1000);
}

TEST_F(PgcJobTest, MessagesThatChangeLittleOrEndTheJob) {
  app::init_error_log(dir / "data" / "error.log", dir / "data");
  show();
  start(2500);
  const std::string label = job_label();
  message(label, "creating_list");  // only counts while creating
  EXPECT_EQ(stages(), std::vector<std::string>{"opening"});
  message(label, "not_logged_in");
  EXPECT_EQ(last_status()["stage"], "waiting_login");
  EXPECT_EQ(last_status()["importedCodes"], 0);
  message(label, "dance");
  EXPECT_EQ(stages().size(), 2u);
  load(label, kVgps);
  load(label, kVgps);  // a second load of the page during the create runs it again
  EXPECT_EQ(job().stage, PgcVgpsStage::CreatingList);
  // A load that begins while a batch is added retries the same batch.
  message(label, "submitted_create");
  load(label, kVgps);
  views().fire_page_load(label, PageLoadPhase::Started, std::string(kVgps));
  EXPECT_EQ(job().stage, PgcVgpsStage::RetryingBatch);
  views().fire_page_load(label, PageLoadPhase::Finished, std::string(kVgps));
  EXPECT_EQ(job().stage, PgcVgpsStage::AddingBatch);
  EXPECT_EQ(job().batch_index, 1u);
  // A finished load off the site changes nothing; a load that starts anywhere marks the retry.
  views().fire_page_load(label, PageLoadPhase::Finished, "https://www.geocaching.com/");
  EXPECT_EQ(job().stage, PgcVgpsStage::AddingBatch);
  views().fire_page_load(label, PageLoadPhase::Started, "https://www.geocaching.com/");
  EXPECT_EQ(job().stage, PgcVgpsStage::RetryingBatch);
  views().fire_page_load(label, PageLoadPhase::Finished, std::string(kVgps));
  EXPECT_EQ(job().stage, PgcVgpsStage::AddingBatch);
  EXPECT_EQ(job().batch_index, 1u);
  message(label, "error");
  EXPECT_FALSE(has_job());
  Json end = last_status();
  EXPECT_EQ(end["stage"], "error");
  EXPECT_EQ(end["active"], false);
  EXPECT_EQ(end["error"], "Project-GC-Import fehlgeschlagen.");
  EXPECT_EQ(end["importedCodes"], 1000);

  start(10);
  message(job_label(), "error|Schaltfläche zum Hinzufügen (i.bi.bi-plus-lg) nicht gefunden.");
  EXPECT_EQ(last_status()["error"], "Schaltfläche zum Hinzufügen (i.bi.bi-plus-lg) nicht gefunden.");
  std::ifstream in(dir / "data" / "error.log");
  std::stringstream errors;
  errors << in.rdbuf();
  for (auto text : {"Project-GC-Import fehlgeschlagen.", "Schaltfläche zum Hinzufügen (i.bi.bi-plus-lg)"})
    EXPECT_NE(errors.str().find(text), std::string::npos) << errors.str();
  EXPECT_NE(errors.str().find("browser.pgc"), std::string::npos) << errors.str();
}

TEST_F(PgcJobTest, CancelSilencesTheScriptsAndReports) {
  ok("gc_browser_cancel_pgc_vgps_import");  // no job: nothing
  EXPECT_TRUE(events("gc-browser-pgc-status").empty());
  const std::string label = submitted_create_of_1500();
  ok("gc_browser_cancel_pgc_vgps_import");
  EXPECT_FALSE(has_job());
  EXPECT_EQ(
      scripts(label).back(),
      "(function () { try { window.__trvnPgcRunId = (Number(window.__trvnPgcRunId) || 0) + 1; } catch (e) "
      "{} })();");
  EXPECT_EQ(last_status()["stage"], "cancelled");
  EXPECT_EQ(last_status()["active"], false);
  EXPECT_NE(debug_log().find("PGC VirtualGPS import cancelled by user\n"), std::string::npos);
  // The follow-up of the cancelled job does nothing.
  const auto count = scripts(label).size();
  EXPECT_EQ(run_followups(), 1u);
  EXPECT_EQ(scripts(label).size(), count);
  message(label, "submitted_add|1");
  EXPECT_EQ(stages().back(), "cancelled");
}

// A follow-up that is due while the main thread is busy runs there after it; a cancel that came meanwhile
// has taken the job, so no add script follows the cancel's script.
TEST_F(PgcJobTest, AFollowUpDueDuringACancelSendsNoScriptAfterIt) {
  const std::string label = submitted_create_of_1500();
  auto steps = take_followups();
  ASSERT_EQ(steps.size(), 1u);
  views().block_main_thread();
  steps.front()();
  ok("gc_browser_cancel_pgc_vgps_import");
  views().release_main_thread();
  views().drain_main_thread();
  EXPECT_FALSE(has_job());
  EXPECT_EQ(
      scripts(label).back(),
      "(function () { try { window.__trvnPgcRunId = (Number(window.__trvnPgcRunId) || 0) + 1; } catch (e) "
      "{} })();");
  EXPECT_EQ(last_job_script(label).find("var CHUNK_IDX = 1;"), std::string::npos);
  EXPECT_EQ(debug_log().find("pgc dispatching add batch"), std::string::npos);
  EXPECT_EQ(stages().back(), "cancelled");
}

TEST_F(PgcJobTest, ClosingTheTabCancelsAndANewStartReplacesSilently) {
  show();
  start(5, "Erste");
  const std::uint64_t first = job().job_id;
  start(7, "Zweite");
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "opening"}));
  EXPECT_EQ(job().list_name, "Zweite");
  EXPECT_EQ(job().job_id, first + 1);
  const std::uint64_t tab = *job().tab_id;
  ok("gc_browser_close_tab", {{"tabId", tab}});
  EXPECT_FALSE(has_job());
  EXPECT_EQ(last_status()["stage"], "cancelled");
  EXPECT_EQ(last_status()["listName"], "Zweite");
}

// At the tab limit the start address opens in the active tab, which the job then drives.
TEST_F(PgcJobTest, AtTheTabLimitTheActiveTabIsTheJobsTab) {
  show();
  for (int i = 1; i < 15; ++i) ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/"}});
  ASSERT_EQ(tab_ids().size(), 15u);
  const std::uint64_t active = *active_id();
  start(2);
  EXPECT_EQ(tab_ids().size(), 15u);
  EXPECT_EQ(job().tab_id, active);
  const std::string label = tab_label(active);
  EXPECT_EQ(views().view(label)->loads.back(), kHome);
  load(label, kVgps);
  EXPECT_EQ(job().stage, PgcVgpsStage::CreatingList);
  EXPECT_NE(last_job_script(label).find("var CODES_CSV = \"GC00000,GC00001\";"), std::string::npos);
}

TEST_F(PgcJobTest, WithoutATabTheJobWaitsForTheBrowser) {
  start(3, "   ");
  EXPECT_EQ(job().list_name, "TRVN");
  EXPECT_FALSE(job().tab_id);
  {
    std::lock_guard lock(state().pending_start_url_mutex);
    EXPECT_EQ(state().pending_start_url, std::string(kHome));
  }
  show();
  EXPECT_EQ(job().tab_id, 1u);
  EXPECT_EQ(tab(1).url, kHome);
  wait_for_tasks();  // the wait for a tab ends with the tab, and the job goes on
  EXPECT_TRUE(has_job());
  EXPECT_EQ(stages(), std::vector<std::string>{"opening"});
}

// A failed try closes the tab it opened (its site unreachable, or the job's script reporting an error), so
// that tries do not pile up tabs; the tab the user had stays.
TEST_F(PgcJobTest, AFailedJobClosesTheTabItOpened) {
  show();
  for (const bool unreachable : {true, false}) {
    SCOPED_TRACE(unreachable);
    start(3);
    const std::uint64_t id = job().tab_id.value_or(0);
    const std::string label = job_label();
    ASSERT_NE(id, 1u);
    ASSERT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, id}));
    if (unreachable) {
      views().fire_page_load(label, PageLoadPhase::Started, std::string(kHome));
      views().fire_load_failed(label, std::string(kHome), "Could not connect");
    } else {
      load(label, kHome);
      message(label, "error");
    }
    EXPECT_FALSE(has_job());
    EXPECT_EQ(last_status()["stage"], "error");
    ASSERT_TRUE(waitFor([&] { return tab_ids() == std::vector<std::uint64_t>{1}; }));
    wait_for_tasks();
    EXPECT_FALSE(views().has_view(label));
  }
}

// The browser hidden or never placed: the job ends as the other site jobs do when no tab comes. A job
// replaced meanwhile ends without a status of its own.
TEST_F(PgcJobTest, AJobThatNeverGetsATabEndsAsFailed) {
  auto& bound = app.states().manage(std::make_shared<PgcBindTimeout>());
  bound.value = std::chrono::hours(1);
  start(3);
  bound.value = std::chrono::milliseconds(50);
  start(4);
  ASSERT_TRUE(waitFor([&] { return !has_job(); }));
  wait_for_tasks();
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "opening", "error"}));
  EXPECT_EQ(last_status()["error"], "Browser-Tab konnte nicht initialisiert werden.");
  EXPECT_EQ(last_status()["active"], false);
  EXPECT_EQ(last_status()["totalCodes"], 4);
  EXPECT_NE(debug_log().find("PGC VirtualGPS import: no tab after 50 ms"), std::string::npos);
}

TEST_F(PgcJobTest, MacroBridgeStartsTheJobUnderItsListName) {
  show();
  auto& factory = *app.states().find<app::MacroBrowserBridgeFactory>();
  auto bridge = factory.make(app, "TRVN_Meine");
  auto refused = bridge->send_to_project_gc({"LAB1"}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<app::BrowserFailure>(refused));
  EXPECT_EQ(std::get<app::BrowserFailure>(refused).text.substr(0, 30), "Keine gültigen GC-Codes zum I");
  auto done = bridge->send_to_project_gc({"gc1a", "GC2B"}, std::string("  "));
  ASSERT_TRUE(std::holds_alternative<app::BrowserDone>(done));
  EXPECT_EQ(job().list_name, "TRVN_Meine");
  EXPECT_EQ(job().batches, (std::vector<std::vector<std::string>>{{"GC1A", "GC2B"}}));
  EXPECT_TRUE(
      std::holds_alternative<app::BrowserDone>(bridge->send_to_project_gc({"GC3"}, std::string("Eigen"))));
  EXPECT_EQ(job().list_name, "Eigen");
  EXPECT_EQ(events("gc-macro-show-browser").size(), 3u);
}

}  // namespace
}  // namespace trevanto::browser
