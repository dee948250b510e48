// The pocket-query job through its commands: a fake pocket-query site answers the page scripts and hands
// its downloads to the real download handler of a fake web view; the database is a real file.
#include "automations/pq_job.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "automations/pq_scripts.h"
#include "browser/browser_fixture.h"
#include "browser/downloads.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "db/schema.h"
#include "support/zip_builder.h"

namespace trevanto::automations {
namespace {

namespace fs = std::filesystem;

// The root element declares both namespaces; without the groundspeak one, the prefixed elements in
// the body would be unbound.
std::string gpx(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" "
         "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">" +
         body + "</gpx>";
}
// The owner goes into both placed_by and owner, so a test about own caches doesn't depend on which
// of the two is read.
std::string cache_wpt(const std::string& code, const std::string& owner = "Someone") {
  return "<wpt lat=\"52.5\" lon=\"13.4\"><name>" + code +
         "</name><groundspeak:cache id=\"1\"><groundspeak:name>Cache " + code +
         "</groundspeak:name><groundspeak:placed_by>" + owner +
         "</groundspeak:placed_by><groundspeak:owner>" + owner +
         "</groundspeak:owner></groundspeak:cache></wpt>";
}
// The code ties the waypoint to its cache: the characters after the two-letter prefix are shared,
// so PKAAA2 ends up with the parent GCAAA2.
std::string waypoint_wpt(const std::string& code) {
  return "<wpt lat=\"1\" lon=\"2\"><name>" + code +
         "</name><desc>Parking</desc><type>Waypoint|Parking Area</type></wpt>";
}

// One PQ of the fake site and what its download does.
struct FakePq {
  // Zip writes an archive of the entries and Plain writes the raw bytes. Failed reports an
  // unsuccessful finish, NoPath a successful one without a file, and Stall reports nothing at all.
  // Vanished already fails at the click, so no download begins.
  enum class Mode { Zip, Plain, Failed, NoPath, Stall, Vanished };
  std::string name;
  std::string id;
  std::vector<testing::ZipEntry> entries;  // Zip
  std::string bytes;                       // Plain
  Mode mode = Mode::Zip;
  std::string file_name = "";  // defaults to id + ".zip"
};

// Stands in for the page behind the job's driver interface. Script calls are answered from the
// public fields, which a test fills before it starts the job; a successful click starts a thread
// that plays the download through the fake web view. The counters and lists record what the job
// did.
class FakePqSite final : public PqPageDriver {
 public:
  FakePqSite(testing::FakeBrowserViews& views, app::BrowserState& state)
      : views_(views), browser_state_(&state) {}

  // Recognises a script by comparing its text with the job's own script functions, so the fake
  // follows changes in them. Only the click script varies, as it contains the address of its link;
  // it is found by a marker and handled last. The tab id is not used.
  browser::ScriptOutcome run_script(const std::string& label, std::string_view body, std::uint64_t) override {
    std::unique_lock lock(mutex_);
    scripts.emplace_back(body.substr(0, 40));
    if (body == pq_probe_script()) {
      ++probes;
      // The hook runs with the mutex held and before the answer is built. It can change the fields
      // for this very probe, but must not call run_script or navigate, which would lock the same
      // mutex again.
      if (on_probe) on_probe(*this);
      if (probe_error) return browser::ScriptFailure{"JavaScript-Ausführung fehlgeschlagen: boom"};
      // Only the pocket page shows the tab, list and table. The start page is neither that nor a
      // sign-in page, which is the state in which the job has to navigate by itself.
      const bool pocket = page == "pocket";
      return Json{{"href", "https://www.geocaching.com/" + (page == "signin"  ? std::string("account/signin")
                                                            : page == "start" ? std::string("")
                                                                              : std::string("pocket/"))},
                  {"isSignin", page == "signin"},
                  {"hasTabBtn", pocket},
                  {"hasDownloadableDiv", pocket},
                  {"hasTable", pocket}};
    }
    if (body == pq_tab_click_script()) return Json{{"found", true}, {"alreadyActive", false}};
    if (body == pq_panel_script())
      return Json{{"divVisible", true}, {"hasTable", true}, {"linkCount", pqs.size()}, {"hasSpinner", false}};
    if (body == pq_links_script()) {
      // An object where an array is expected, to see that the job treats it as an empty list.
      if (links_object) return Json::object();
      Json links = Json::array();
      for (const auto& pq : pqs) links.push_back(link_of(pq));
      for (const auto& extra : extra_links) links.push_back(extra);
      return links;
    }
    // The click script holds its target as a JSON string after this marker. From `const targetHref
    // = "/pocket/downloadpq.ashx?g=a";` the text between marker and semicolon is cut out and
    // parsed, which also undoes any escaping.
    const std::string marker = "const targetHref = ";
    auto at = body.find(marker);
    if (at == std::string_view::npos) return browser::ScriptFailure{"unknown script"};
    auto end = body.find(";\n", at);
    const std::string href =
        Json::parse(body.substr(at + marker.size(), end - at - marker.size())).get<std::string>();
    for (auto& pq : pqs) {
      if (href != "/pocket/downloadpq.ashx?g=" + pq.id) continue;
      // Returns before the click is recorded, so a vanished PQ doesn't appear in clicks.
      if (pq.mode == FakePq::Mode::Vanished) return Json(false);
      clicks.push_back(pq.name);
      // The download works on a copy and without the lock, so the script call can return true
      // while the file is still on its way, as with a real page.
      FakePq copy = pq;
      lock.unlock();
      std::thread([this, label, copy] { download(label, copy); }).detach();
      return Json(true);
    }
    return Json(false);
  }

  // Where the navigation ends depends on signed_in and not on the address: a signed-out user lands
  // on the sign-in page again.
  void navigate(std::uint64_t tab_id, const std::string& url) override {
    std::lock_guard lock(mutex_);
    ++navigations;
    navigated_to = url;
    page = signed_in ? "pocket" : "signin";
    (void)tab_id;
  }

  // The relative address must keep the form that run_script compares with, or no click would find
  // its PQ.
  static Json link_of(const FakePq& pq) {
    return {{"name", pq.name},
            {"href", "/pocket/downloadpq.ashx?g=" + pq.id},
            {"absHref", "https://www.geocaching.com/pocket/downloadpq.ashx?g=" + pq.id}};
  }

  // The web view's side of a download: request, file written, finish.
  void download(const std::string& label, const FakePq& pq) {
    // No event follows, so the job can leave this download only by its timeout or by a cancel.
    if (pq.mode == FakePq::Mode::Stall) return;
    if (pq.mode == FakePq::Mode::NoPath) {
      // A finished download that names no file.
      browser::deliver_pq_download(*browser_state_, 1, {"n.zip", std::nullopt, true});
      return;
    }
    const std::string url = "https://www.geocaching.com/pocket/downloadpq.ashx?g=" + pq.id;
    const std::string name = pq.file_name.empty() ? pq.id + ".zip" : pq.file_name;
    // The request starts with a destination that isn't meant to be used. The handler is expected
    // to replace it, and the file is written to whatever path the request holds afterwards. If the
    // handler refuses, the download ends here.
    app::TabDownloadRequest request{url, "/nowhere/" + name};
    if (!views_.fire_download_request(label, request)) return;
    if (pq.mode == FakePq::Mode::Zip) testing::write_zip(request.destination, pq.entries);
    if (pq.mode == FakePq::Mode::Plain) std::ofstream(request.destination, std::ios::binary) << pq.bytes;
    std::optional<std::string> path = request.destination;
    if (pq.mode == FakePq::Mode::NoPath) path.reset();
    // A Failed download reaches this point without a file having been written; it still reports a
    // path, but with success set to false.
    views_.fire_download_finished(label, {url, path, pq.mode != FakePq::Mode::Failed});
  }

  std::mutex mutex_;
  testing::FakeBrowserViews& views_;
  app::BrowserState* browser_state_;
  std::string page = "pocket";  // "signin", "start", "pocket"
  bool signed_in = true;
  bool probe_error = false;
  bool links_object = false;
  int probes = 0;
  int navigations = 0;
  std::string navigated_to;
  std::vector<FakePq> pqs;
  std::vector<Json> extra_links;
  std::vector<std::string> clicks;
  std::vector<std::string> scripts;
  std::function<void(FakePqSite&)> on_probe;
};

// Shrinks the pauses to a few milliseconds and keeps the limits far above them, so a normal run is
// quick and a limit is reached only when a test provokes it. Tests that need a timeout lower the
// single limit concerned.
PqTiming fast_timing() {
  PqTiming t;
  t.bind_timeout = Millis(2000);
  t.tab_check_pause = Millis(1);
  t.ready_wait_limit = Millis(200);
  t.before_probe = Millis(1);
  t.retry_pause = Millis(2);
  t.before_navigate = Millis(1);
  t.login_timeout = Millis(3000);
  t.panel_check_pause = Millis(1);
  t.panel_wait_limit = Millis(500);
  t.panel_settle = Millis(20);
  t.before_links = Millis(1);
  t.download_timeout = Millis(2000);
  t.between_pqs = Millis(1);
  t.receive_wait = Millis(10);
  return t;
}

// Runs the job through its commands on top of the browser fixture. The constructor registers the
// fake site and the short times before any command can start a job, and opens a database file with
// the full schema in the temporary directory.
class PqJobTest : public browser::BrowserTest {
 protected:
  PqJobTest() {
    site = std::make_shared<FakePqSite>(views(), state());
    auto environment = std::make_shared<PqJobEnvironment>();
    environment->driver = site;
    environment->timing = fast_timing();
    // Points into the environment held by the application, so that changes reach the job. The
    // tests make them before start().
    timing = &app.states().manage(environment).timing;
    auto& record = app.states().find<app::AppState>()->record;
    record.connection.emplace(db::open_connection(dir / "caches.db"));
    db::init_schema(record.connection->get());
    record.active_db_path = (dir / "caches.db").string();
  }

  sqlite3* db() { return app.states().find<app::AppState>()->record.connection->get(); }
  void exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // Gives one string per row, with columns joined by "|" and NULL shown as "∅", so that NULL and
  // an empty text stay distinct. An archived cache reads "GCOLD|1".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db(), sql.c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        auto* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "∅";
      }
      out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // Starts the job without a tab, shows the browser (which binds the job) and finishes the first load.
  void start(Json settings = Json::object()) {
    ok("gc_browser_start_pq_import", {{"settings", settings}});
    show();
    views().fire_page_load(browser::tab_label(1), app::PageLoadPhase::Finished,
                           "https://www.geocaching.com/pocket/");
  }
  std::vector<Json> statuses() { return events("gc-browser-pq-status"); }
  // Waits until the newest status is inactive and its stage is not "opening". The background tasks
  // are then awaited before the status is read again, because a cancel sends one status from the
  // command and another from the task.
  Json final_status() {
    EXPECT_TRUE(waitFor([&] {
      auto all = statuses();
      return !all.empty() && !all.back()["active"].get<bool>() && all.back()["stage"] != "opening";
    }));
    browser::wait_for_tasks();
    return statuses().back();
  }
  long count_stage(const std::string& stage) {
    auto all = stages();
    return std::count(all.begin(), all.end(), stage);
  }
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& s : statuses()) out.push_back(s["stage"].get<std::string>());
    return out;
  }
  // Throws if the directory doesn't exist, so it also requires that the job has created it.
  bool downloads_empty() { return fs::is_empty(dir / "data" / "browser_downloads"); }

  std::shared_ptr<FakePqSite> site;
  PqTiming* timing = nullptr;
};

// The mode stays Zip; tests about failing downloads change it afterwards.
FakePq zip_pq(const std::string& name, const std::string& id, std::vector<testing::ZipEntry> entries) {
  FakePq pq;
  pq.name = name;
  pq.id = id;
  pq.entries = std::move(entries);
  return pq;
}

// Follows one complete run. Three files are read: two cache files and one waypoint file. GCAAA1
// and GCAAA2 are new, GCFOUND is updated and GCOWN1 is skipped as own. Of the caches in no PQ,
// GCMINE is exempt as own, which leaves GCOLD as the one missing and archived.
TEST_F(PqJobTest, TwoPqsImportedWaypointFilesLastAndAMissingCacheArchived) {
  exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GCOLD', 'Old', 1, 2)");
  exec("INSERT INTO caches (gc_code, name, lat, lon, owner) VALUES ('GCMINE', 'Mine', 1, 2, 'Me')");
  exec("INSERT INTO caches (gc_code, name, lat, lon, found) VALUES ('GCFOUND', 'F', 1, 2, 1)");
  // The name has outer spaces, and the PQ writes the owner as "me" while the database has "Me".
  // Both must match, so the comparison has to trim and ignore case.
  app.states().find<app::AppState>()->record.config.cacher_name = " Me ";
  // The first PQ's waypoint file names a cache of the second PQ: it must be read after both cache files.
  site->pqs = {zip_pq("Bayern", "a",
                      {{"a-wpts.gpx", gpx(waypoint_wpt("PKAAA2"))},
                       {"a.gpx", gpx(cache_wpt("GCAAA1") + cache_wpt("GCOWN1", "me"))}}),
               zip_pq("Hessen", "b", {{"b.gpx", gpx(cache_wpt("GCAAA2") + cache_wpt("GCFOUND"))}})};
  start({{"archiveMissing", true}, {"skipOwnCachesOnImport", true}, {"excludeOwnCaches", true}});
  Json status = final_status();
  ASSERT_EQ(status["stage"], "done") << status.dump();
  const Json& summary = status["summary"];
  EXPECT_EQ(summary["filesProcessed"], 3);
  EXPECT_EQ(summary["imported"], 2);  // GCFOUND was there; GCOWN1 is own
  EXPECT_EQ(summary["updated"], 1);
  EXPECT_EQ(summary["waypointsImported"], 1);
  EXPECT_EQ(summary["warnings"], Json::array());
  // Three caches inserted above plus the two new ones.
  EXPECT_EQ(summary["totalInDb"], 5);
  // The raw text of the last status is parsed with OrderedJson, because Json sorts its keys and
  // would hide the order in which they were sent.
  std::string raw;
  for (const auto& e : app.events())
    if (e.name == "gc-browser-pq-status") raw = e.payload;
  EXPECT_EQ(
      OrderedJson::parse(raw)["summary"]["housekeeping"].dump(),
      R"({"pqsMatched":2,"pqsDownloaded":2,"missingCount":1,"archivedCount":1,"markedCount":0,)"
      R"("markUserField":null,"markValue":null,"movedFoundCount":0,"deletedFoundCount":0,"skippedOwnCount":1})");
  EXPECT_EQ(rows("SELECT gc_code, archived FROM caches WHERE archived = 1"),
            (std::vector<std::string>{"GCOLD|1"}));
  EXPECT_EQ(rows("SELECT parent_gc_code FROM waypoints"), (std::vector<std::string>{"GCAAA2"}));
  // "downloading" is sent once for each PQ, and the following "importing" keeps the last index, 2
  // of 2.
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "opening_tab", "downloading", "downloading",
                                                "importing", "done"}));
  EXPECT_EQ(statuses()[3]["currentPqIndex"], 2);
  EXPECT_EQ(statuses()[3]["currentPqName"], "Hessen");
  EXPECT_EQ(statuses()[4]["currentPqIndex"], 2);
  EXPECT_EQ(statuses()[4]["totalPqs"], 2);
  EXPECT_TRUE(downloads_empty());
  // The site was on the pocket page from the start, so the job had no reason to navigate.
  EXPECT_EQ(site->navigations, 0);
  EXPECT_NE(debug_log().find("pq import finished: files=3 imported=2 updated=1 warnings=0"),
            std::string::npos);
}

// Several probes see the sign-in page, yet "waiting_login" may be sent only once. After the
// sign-in the user is on the start page, from which the job must navigate exactly once; by then
// signed_in is true, so it reaches the pocket page.
TEST_F(PqJobTest, SignedOutWaitsOnceThenNavigatesOnceAfterTheSignIn) {
  site->page = "signin";
  site->signed_in = false;
  site->on_probe = [](FakePqSite& s) {
    // The user signs in on the fourth probe and lands on the start page.
    if (s.probes == 4) {
      s.signed_in = true;
      s.page = "start";
    }
  };
  site->pqs = {zip_pq("Only", "a", {{"a.gpx", gpx(cache_wpt("GCAAA1"))}})};
  start();
  Json status = final_status();
  ASSERT_EQ(status["stage"], "done") << status.dump();
  EXPECT_EQ(stages(), (std::vector<std::string>{"opening", "waiting_login", "opening_tab", "downloading",
                                                "importing", "done"}));
  EXPECT_EQ(site->navigations, 1);
  EXPECT_EQ(site->navigated_to, "https://www.geocaching.com/pocket/");
}

// The page stays on the sign-in form until the 60 ms limit ends the run. Repeated probes don't
// repeat the waiting status, and the error is also written to the error log under "browser.pq".
TEST_F(PqJobTest, LoginDeadlineEndsTheRun) {
  timing->login_timeout = Millis(60);
  site->page = "signin";
  start();
  Json status = final_status();
  EXPECT_EQ(status["stage"], "error");
  EXPECT_EQ(status["error"],
            "Zeitüberschreitung beim Warten auf die Pocket-Queries-Seite (Anmeldung erforderlich).");
  EXPECT_EQ(count_stage("waiting_login"), 1);
  std::ifstream in(dir / "data" / "error.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("browser.pq"), std::string::npos);
}

// A probe that fails says nothing about the sign-in, so no waiting status is sent. At the deadline
// the script's own error is reported instead of the timeout message.
TEST_F(PqJobTest, ProbeErrorsRetryWithoutWaitingStatusUntilTheDeadline) {
  timing->login_timeout = Millis(40);
  site->probe_error = true;
  start();
  Json status = final_status();
  EXPECT_EQ(status["error"], "JavaScript-Ausführung fehlgeschlagen: boom");
  EXPECT_EQ(count_stage("waiting_login"), 0);
}

// An empty list still ends as done, with a warning. Archiving must not run here: with no PQ loaded
// every cache would count as missing, and GCOLD would be archived.
TEST_F(PqJobTest, NoLinksAndFilterOnly) {
  exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GCOLD', 'Old', 1, 2)");
  start({{"archiveMissing", true}});
  Json status = final_status();
  EXPECT_EQ(
      status["summary"]["warnings"],
      Json::array({"Keine zum Download bereiten Pocket Queries auf Geocaching.com gefunden. Housekeeping "
                   "wurde nicht ausgeführt."}));
  EXPECT_EQ(status["summary"]["totalInDb"], 1);
  EXPECT_EQ(status["summary"]["housekeeping"]["pqsMatched"], 0);
  EXPECT_EQ(count_stage("importing"), 0);
  EXPECT_EQ(rows("SELECT archived FROM caches"), (std::vector<std::string>{"0"}));
}

// The count in the warning is that of the PQs found before the filter. Since none passes, nothing
// may be clicked.
TEST_F(PqJobTest, NoLinkPassesTheFilter) {
  site->pqs = {zip_pq("Bayern", "a", {}), zip_pq("Hessen", "b", {})};
  start({{"nameInclude", "thüringen"}});
  Json status = final_status();
  EXPECT_EQ(status["summary"]["warnings"],
            Json::array({"Keine der 2 verfügbaren Pocket Queries entspricht dem eingestellten Namensfilter. "
                         "Housekeeping wurde nicht ausgeführt."}));
  EXPECT_TRUE(site->clicks.empty());
}

TEST_F(PqJobTest, LinksObjectMeansNoPq) {
  site->links_object = true;
  start();
  // rfind with position 0 tests whether the text begins with this phrase.
  EXPECT_EQ(
      final_status()["summary"]["warnings"][0].get<std::string>().rfind("Keine zum Download bereiten", 0),
      0u);
}

// Eight PQs go through one run, one for each way to fail plus one that works. Seven of them leave
// a warning, and the eighth warning reports the skipped housekeeping. An incomplete load would
// make caches look missing, so GCOLD stays unarchived; deleting found caches doesn't depend on
// completeness and still removes GCFOUND.
TEST_F(PqJobTest, PartialFailureSkipsArchiveAndMarkButDeletesFound) {
  exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GCOLD', 'Old', 1, 2)");
  exec("INSERT INTO caches (gc_code, name, lat, lon, found) VALUES ('GCFOUND', 'F', 1, 2, 1)");
  FakePq vanished = zip_pq("Vanished", "v", {});
  vanished.mode = FakePq::Mode::Vanished;
  FakePq stalled = zip_pq("Stalled", "s", {});
  stalled.mode = FakePq::Mode::Stall;
  FakePq failed = zip_pq("Failed", "f", {});
  failed.mode = FakePq::Mode::Failed;
  FakePq no_path = zip_pq("NoPath", "n", {});
  no_path.mode = FakePq::Mode::NoPath;
  FakePq empty = zip_pq("Empty", "e", {{"readme.txt", "x"}});
  FakePq not_zip;
  not_zip.name = "Plain";
  not_zip.id = "p";
  not_zip.mode = FakePq::Mode::Plain;
  not_zip.bytes = gpx(cache_wpt("GCAAA1"));  // a GPX file although its name ends in ".zip"
  // Three bytes are too few to recognise a ZIP by content, so the name "t.ZIP" decides. The file
  // is taken for an archive, and unpacking then fails. The plain GPX above is long enough to be
  // judged by its content.
  FakePq short_zip = not_zip;
  short_zip.name = "Short";
  short_zip.id = "t";
  short_zip.bytes = "PK\3";
  short_zip.file_name = "t.ZIP";
  FakePq broken_gpx = zip_pq("Broken", "x", {{"x.gpx", "<gpx><wpt"}});
  site->pqs = {vanished, stalled, failed, no_path, empty, not_zip, short_zip, broken_gpx};
  // Bounds the wait for the stalled PQ, which would otherwise take the 2000 ms of the fixture.
  timing->download_timeout = Millis(150);
  start({{"archiveMissing", true}, {"deleteFound", true}});
  Json status = final_status();
  ASSERT_EQ(status["stage"], "done") << status.dump();
  const Json& summary = status["summary"];
  const auto& warnings = summary["warnings"];
  ASSERT_EQ(warnings.size(), 8u) << warnings.dump(1);
  EXPECT_EQ(warnings[0], "Pocket Query 'Vanished' konnte nicht angeklickt werden.");
  EXPECT_EQ(warnings[1], "Zeitüberschreitung beim Herunterladen von Pocket Query 'Stalled'.");
  EXPECT_EQ(warnings[2], "Download von Pocket Query 'Failed' ist fehlgeschlagen.");
  EXPECT_EQ(warnings[3], "Download von Pocket Query 'NoPath' lieferte keinen Dateipfad.");
  EXPECT_EQ(warnings[4], "Pocket Query 'Empty' (e.zip) enthielt keine GPX-Dateien.");
  // Only the beginning is compared, as the rest is the message of the unpacking error.
  EXPECT_EQ(warnings[5].get<std::string>().rfind("Pocket Query 'Short' konnte nicht entpackt werden: ", 0),
            0u);
  EXPECT_NE(warnings[6].get<std::string>().find("x.gpx: "), std::string::npos);
  EXPECT_EQ(warnings[7],
            "Nicht alle Pocket Queries wurden vollständig geladen – Archivieren und Markieren nicht "
            "enthaltener Caches wurde aus Sicherheitsgründen übersprungen.");
  // Only the plain GPX file counts; the broken x.gpx gives a warning instead.
  EXPECT_EQ(summary["filesProcessed"], 1);
  EXPECT_EQ(summary["housekeeping"]["pqsDownloaded"], 4);  // empty, plain, short, broken
  EXPECT_EQ(summary["housekeeping"]["missingCount"], 0);
  EXPECT_EQ(summary["housekeeping"]["deletedFoundCount"], 1);
  EXPECT_EQ(rows("SELECT gc_code, archived FROM caches ORDER BY gc_code"),
            (std::vector<std::string>{"GCAAA1|0", "GCOLD|0"}));
  // All but the vanished PQ were clicked.
  EXPECT_EQ(site->clicks.size(), 7u);
  EXPECT_TRUE(downloads_empty());
}

TEST_F(PqJobTest, CancelDuringADownloadRemovesTheTemporaryFiles) {
  FakePq first = zip_pq("First", "a", {{"a.gpx", gpx(cache_wpt("GCAAA1"))}});
  FakePq stalled = zip_pq("Stalled", "s", {});
  stalled.mode = FakePq::Mode::Stall;
  site->pqs = {first, stalled};
  // Long enough that the cancel, and not the timeout, ends the stalled download.
  timing->download_timeout = Millis(20000);
  start();
  // The second click follows the first download, so a temporary file already exists when the
  // cancel arrives. Importing begins after the last download, which is why no cache may be in the
  // database afterwards.
  ASSERT_TRUE(waitFor([&] { return site->clicks.size() == 2; }));
  ok("gc_browser_cancel_pq_import");
  Json status = final_status();
  EXPECT_EQ(status["stage"], "cancelled");
  EXPECT_TRUE(downloads_empty());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM caches"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(count_stage("cancelled"), 2);  // the command's and the task's
  EXPECT_NE(debug_log().find("Pocket Queries / Housekeeping import cancelled by user"), std::string::npos);
  EXPECT_NE(debug_log().find("pq import cancelled"), std::string::npos);
  // The job slot is shared with the job's task and is read under its mutex. It must be empty after
  // a cancel.
  std::lock_guard lock(state().pq_job_mutex);
  EXPECT_FALSE(state().pq_job);
}

// Links are compared by absolute address without regard to case, so "G=A" repeats "g=a" despite
// its other name and relative address. The link whose addresses are blank is dropped before
// counting, which leaves a total of 1.
TEST_F(PqJobTest, DuplicateLinksInOtherCaseCountOnce) {
  site->pqs = {zip_pq("Only", "a", {{"a.gpx", gpx(cache_wpt("GCAAA1"))}})};
  site->extra_links = {{{"name", "Again"},
                        {"href", "/x"},
                        {"absHref", "HTTPS://WWW.GEOCACHING.COM/POCKET/DOWNLOADPQ.ASHX?G=A"}},
                       {{"name", "Nothing"}, {"href", " "}, {"absHref", ""}}};
  start();
  Json status = final_status();
  EXPECT_EQ(status["summary"]["housekeeping"]["pqsMatched"], 1);
  EXPECT_NE(debug_log().find("pq import found 1 total downloadable PQ links, 1 matched filter"),
            std::string::npos);
}

// Cancelling without a job succeeds silently. The last error names the settings although the
// database is closed as well, so the argument is checked first. None of these calls may send a
// status.
TEST_F(PqJobTest, StartErrorsAndCancelWithoutAJob) {
  ok("gc_browser_cancel_pq_import");
  EXPECT_TRUE(statuses().empty());
  app.states().find<app::AppState>()->record.connection.reset();
  EXPECT_EQ(error("gc_browser_start_pq_import", {{"settings", Json::object()}}),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  EXPECT_NE(error("gc_browser_start_pq_import", Json::object()).find("settings"), std::string::npos);
  EXPECT_TRUE(statuses().empty());
}

TEST_F(PqJobTest, ANewerStartCancelsTheOlderJob) {
  timing->login_timeout = Millis(10000);
  site->page = "signin";
  start();
  // Makes sure the older job is really running before the second start replaces it.
  ASSERT_TRUE(waitFor([&] { return site->probes > 0; }));
  ok("gc_browser_start_pq_import", {{"settings", Json::object()}});  // a tab exists now: opened at once
  // A replaced job sends one "cancelled", from its task alone; a cancel by command sends two.
  ASSERT_TRUE(waitFor([&] {
    auto s = stages();
    return std::count(s.begin(), s.end(), "cancelled") == 1;
  }));
  {
    // The block limits the lock to these checks, so it is released before the cancel command
    // below. Tab 2 shows that the slot belongs to the newer job.
    std::lock_guard lock(state().pq_job_mutex);
    ASSERT_TRUE(state().pq_job);
    EXPECT_EQ(state().pq_job->tab_id, 2u);
  }
  ok("gc_browser_cancel_pq_import");
  // Used for its waiting: the tasks have to end before the fixture is taken down.
  final_status();
}

// True means the whole time has passed, false that the flag was set. The flag is looked at even
// for a wait of 0, and a wait of 10000 ms with the flag set ends early.
TEST(PqJobFrame, SleepCancellable) {
  std::atomic<bool> flag{false};
  EXPECT_TRUE(sleep_cancellable_pq(flag, 0));
  EXPECT_TRUE(sleep_cancellable_pq(flag, 250));
  flag = true;
  EXPECT_FALSE(sleep_cancellable_pq(flag, 0));
  EXPECT_FALSE(sleep_cancellable_pq(flag, 10000));
}

TEST(PqJobFrame, ZipTestByBytesThenByName) {
  testing::TempDir dir;
  struct Case {
    std::string name, bytes;
    bool zip;
  };
  const std::vector<Case> cases = {
      {"a.zip", "<gpx/>", false},         {"b.ZIP", "PK\3", true}, {"c.gpx", std::string("PK\3\4rest"), true},
      {"d", std::string("PK\5\6"), true}, {".zip", "", false},     {"e.gpx", "", false},
  };
  for (const auto& c : cases) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the test reads them.
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(is_zip_file(dir / c.name), c.zip) << c.name;
  }
  // A file that can't be opened is judged by its name.
  EXPECT_TRUE(is_zip_file(dir / "missing.Zip"));
}

// Fixes key order and empty values of the payloads. An unset mark field is sent as null, whereas
// movedFoundTargetName appears only when there is a target; the complete run above shows the
// result without it.
TEST(PqJobFrame, SummaryAndHousekeepingJson) {
  HousekeepingResult result;
  result.mark_user_field = 2;
  result.mark_value = "gone";
  result.moved_found_count = 3;
  result.moved_found_target_name = "Found";
  EXPECT_EQ(serialize_housekeeping_result(result).dump(),
            R"({"pqsMatched":0,"pqsDownloaded":0,"missingCount":0,"archivedCount":0,"markedCount":0,)"
            R"("markUserField":2,"markValue":"gone","movedFoundCount":3,"movedFoundTargetName":"Found",)"
            R"("deletedFoundCount":0,"skippedOwnCount":0})");
  import::ImportSummary summary;
  EXPECT_EQ(pq_status_payload(true, "downloading", 1, 2, "A", std::nullopt, std::nullopt).dump(),
            R"({"active":true,"stage":"downloading","currentPqIndex":1,"totalPqs":2,"currentPqName":"A",)"
            R"("error":null,"summary":null})");
  // A summary from an ordinary import has no housekeeping key at all, not even a null one.
  EXPECT_EQ(import::serialize_import_summary(summary).contains("housekeeping"), false);
}

// B repeats A's absolute address in other case and is dropped, although its relative one differs.
// C has no absolute address, so "/c" identifies it; D's is a number and counts as empty, so "/C"
// makes it a repeat of C. The entry without any address is dropped, and A shows that name and
// address are trimmed.
TEST(PqJobFrame, LinksReadTrimmedAndDeduplicated) {
  Json value = Json::array({{{"name", " A "}, {"href", " /p?g=1 "}, {"absHref", "https://x/P?g=1"}},
                            {{"name", "B"}, {"href", "/other"}, {"absHref", "https://x/p?G=1"}},
                            {{"name", "C"}, {"href", "/c"}},
                            {{"name", 5}, {"href", ""}, {"absHref", ""}},
                            {{"name", "D"}, {"href", "/C"}, {"absHref", 7}}});
  auto links = read_pq_links(value);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (sites::PqLink{"A", "/p?g=1", "https://x/P?g=1"}));
  EXPECT_EQ(links[1], (sites::PqLink{"C", "/c", ""}));
  EXPECT_TRUE(read_pq_links(Json::object()).empty());
}

}  // namespace
}  // namespace trevanto::automations
