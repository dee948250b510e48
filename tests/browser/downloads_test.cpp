// Downloads of the browser tabs: the request phase's rules and names, the finish phase's events, the
// pocket-query capture, and the clean-up command.
#include "browser/downloads.h"

#include <fstream>

#include "browser/page_scripts.h"
#include "browser/tab_state.h"
#include "browser_fixture.h"
#include "support/zip_builder.h"
#include "util/utf8_text.h"

namespace trevanto::browser {
namespace {

namespace fs = std::filesystem;

// Drives browser downloads through their two phases by firing the fake view's request and finish
// callbacks. The request phase decides on the kind, redirects the file into the downloads folder
// and leaves a pending record; the finish phase takes up that record and sends the event for the
// kind. Zip files are unpacked on another thread, so those tests poll for the event. A waiter set
// for a tab diverts its next download to a callback instead, and the last test checks the clean-up
// command.
const char* kGpx =
    "<?xml version=\"1.0\"?><gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><wpt lat=\"1\" "
    "lon=\"2\"><name>GC1</name></wpt></gpx>";

// Creates the parent folders first, since the downloads folder may not exist yet. Binary mode
// keeps line ends as given.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class DownloadTest : public BrowserTest {
 protected:
  // Opens tab 1, which the helpers below use by default.
  DownloadTest() { show(); }

  struct Requested {
    bool allowed = false;
    std::string destination;
  };
  // The callback may rewrite the destination inside `r`, so the result carries the path after the
  // redirect, or the original one when the download is refused.
  Requested request(const std::string& destination, const std::string& url, std::uint64_t tab = 1) {
    app::TabDownloadRequest r{url, destination};
    bool allowed = views().fire_download_request(tab_label(tab), r);
    return {allowed, r.destination};
  }
  void finish(const std::optional<std::string>& path, bool success,
              const std::string& url = "https://x.test/f", std::uint64_t tab = 1) {
    views().fire_download_finished(tab_label(tab), {url, path, success});
  }
  // Returns the payloads unparsed, so a test can pin the exact key order and spacing of the JSON.
  std::vector<std::string> raw(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : app.events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  // Compares keys as paths rather than strings and hands out a copy, so the lock is not held while
  // the test looks at the record.
  std::optional<app::PendingDownload> pending(const std::string& path) {
    std::lock_guard lock(state().pending_downloads_mutex);
    for (const auto& [key, record] : state().pending_downloads)
      if (fs::path(key) == fs::path(path)) return record;
    return std::nullopt;
  }
  // The callback keeps a reference to `sink`, so the vector must live until the waiter has fired
  // or is gone.
  void set_waiter(std::uint64_t tab, std::vector<app::PqDownloadResult>& sink) {
    std::lock_guard lock(state().pq_download_waiter_mutex);
    state().pq_download_waiter =
        app::PqDownloadWaiter{tab, [&sink](app::PqDownloadResult r) { sink.push_back(r); }};
  }
  fs::path downloads() { return state().downloads_dir; }
};

TEST_F(DownloadTest, RequestKinds) {
  struct Case {
    const char* destination;
    const char* url;
    std::optional<app::BrowserDownloadKind> kind;
  };
  using K = app::BrowserDownloadKind;
  const sites::SiteAddresses sites;
  // The destination's extension comes first, and the address is asked when that settles nothing.
  // So `noext` takes K::Gpx from `A.GPX?x=1`, where the query is ignored, but `name.` has an
  // extension, though an empty one, and gets no kind from `a.gpx`. The pocket query path counts in
  // any letter case on the www host or the bare domain, but not on the labs host. The CSV rules
  // need project-gc.com or a subdomain of it, so `format=csv` on example.org gives nothing.
  const Case cases[] = {
      {"/home/u/Downloads/GC1.GPX", "https://elsewhere.example/x", K::Gpx},  // the extension alone decides
      {"/d/a.zip", "https://elsewhere.example/x", K::Zip},
      {"/d/a.Csv", "https://elsewhere.example/x", K::Csv},
      {"/d/downloadpq.ashx", "https://www.geocaching.com/pocket/downloadpq.ashx?g=1", K::Zip},
      {"/d/downloadpq.ashx", "https://GeoCaching.COM/Pocket/DownloadPQ.ashx", K::Zip},
      {"/d/downloadpq.ashx", "https://labs.geocaching.com/pocket/downloadpq.ashx", std::nullopt},
      {"/d/export.php", "https://sub.project-gc.com/tools/x.php?format=CSV", K::Csv},
      {"/d/export.php", "https://project-gc.com/csv/export.php", K::Csv},
      {"/d/export.php", "https://example.org/x.php?format=csv", std::nullopt},
      {"/d/noext", "https://host.example/files/A.GPX?x=1", K::Gpx},
      {"/d/noext", "https://www.geocaching.com/pocket/downloadpq.ashx/a.gpx", K::Gpx},  // .gpx first
      {"/d/noext", "https://host.example/archive.zip", K::Zip},
      {"/d/name.", "https://host.example/a.gpx", std::nullopt},  // an empty extension
      {"/d/manual.pdf", "https://www.geocaching.com/manual.pdf", std::nullopt},
      {"", "https://host.example/", std::nullopt},
      {"/d/.gpx", "https://host.example/x", std::nullopt},  // a leading dot is no extension
      {"/d/x.gpx", "not a url", K::Gpx},
      {"/d/x.bin", "mailto:a@b.c", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_kind(c.destination, c.url, sites), c.kind) << c.destination << " " << c.url;
}

// The name is the trimmed last part of the destination, or else the last part of the URL path,
// with escapes such as `%20` left as they are. Names like `..` and invalid UTF-8 are passed over,
// and when the URL offers nothing either, the result is `download`.
TEST_F(DownloadTest, FileNames) {
  EXPECT_EQ(download_file_name("/d/ GC1.gpx ", "https://h/x"), "GC1.gpx");
  EXPECT_EQ(download_file_name("", "https://h/files/list%20one.zip"), "list%20one.zip");
  EXPECT_EQ(download_file_name("/d/..", "https://h/a.gpx"), "a.gpx");
  EXPECT_EQ(download_file_name("", "https://h/"), "download");
  EXPECT_EQ(download_file_name("/d/\xff.gpx", "mailto:x@y"), "download");
}

// The kind's extension is added unless the name already ends with it in any letter case: `GC1.GPX`
// stays, while `export.php` becomes `export.php.csv`.
TEST_F(DownloadTest, TargetNames) {
  using K = app::BrowserDownloadKind;
  EXPECT_EQ(target_file_name("downloadpq.ashx", K::Zip), "downloadpq.ashx.zip");
  EXPECT_EQ(target_file_name("GC1.GPX", K::Gpx), "GC1.GPX");
  EXPECT_EQ(target_file_name("export.php", K::Csv), "export.php.csv");
  EXPECT_EQ(target_file_name("download", K::Gpx), "download.gpx");
  // 150 letters of two bytes plus `.gpx` make 304 bytes. The limit counts bytes, so the cut must
  // keep the extension and must not split a letter, which would leave invalid UTF-8.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xc3\xa4";  // 300 bytes of "ä"
  std::string cut = target_file_name(long_name + ".gpx", K::Gpx);
  EXPECT_LE(cut.size(), kMaxTargetNameBytes);
  EXPECT_TRUE(cut.ends_with(".gpx"));
  EXPECT_TRUE(util::is_valid_utf8(cut));
}

// A target is the time stamp, an underscore and the name, and a counter from 2 goes in between
// when that is taken. Here the plain name and `_2_` exist on disk, so the result is `_3_`.
TEST_F(DownloadTest, TargetNamesNeverCollide) {
  fs::create_directories(downloads());
  write_file(downloads() / "1700000000000_a.gpx", "old");
  write_file(downloads() / "1700000000000_2_a.gpx", "old");
  EXPECT_EQ(unique_target_path(downloads(), 1700000000000, "a.gpx", state()),
            downloads() / "1700000000000_3_a.gpx");
  {
    // Two downloads may start before either has written a file, so pending targets count as taken
    // too. The block ends the lock before unique_target_path gets the same state.
    std::lock_guard lock(state().pending_downloads_mutex);  // pending, not on disk yet
    state().pending_downloads[(downloads() / "1700000000001_b.gpx").string()] = {};
  }
  EXPECT_EQ(unique_target_path(downloads(), 1700000000001, "b.gpx", state()),
            downloads() / "1700000000001_2_b.gpx");
}

TEST_F(DownloadTest, AcceptedGpxIsRedirectedRecordedAndRescanned) {
  auto r = request("/home/u/Downloads/GC12ABC.gpx", "https://www.geocaching.com/geocache/GC12ABC/gpx");
  ASSERT_TRUE(r.allowed);
  fs::path target(r.destination);
  EXPECT_EQ(target.parent_path(), downloads());
  EXPECT_TRUE(target.filename().string().ends_with("_GC12ABC.gpx"));
  auto record = pending(r.destination);
  ASSERT_TRUE(record);
  // The record keeps the plain name for later events, while the file on disk carries the time
  // stamp prefix.
  EXPECT_EQ(record->file_name, "GC12ABC.gpx");
  EXPECT_EQ(record->tab_id, 1u);
  EXPECT_FALSE(record->auto_import);
  EXPECT_EQ(views().view("gc-browser-tab-1")->scripts.back(), forced_scan_script());
  EXPECT_EQ(raw("gc-browser-progress").back(), R"({"stage":"downloading","fileName":"GC12ABC.gpx"})");
  // The log line shows the destination as it was requested, before the redirect; the next check
  // covers the new path.
  EXPECT_NE(debug_log().find(
                "tab=1 download requested kind=Some(Gpx) pq_captured=false name=GC12ABC.gpx "
                "dest=/home/u/Downloads/GC12ABC.gpx url=https://www.geocaching.com/geocache/GC12ABC/gpx"),
            std::string::npos);
  EXPECT_NE(
      debug_log().find("download redirected to " + r.destination + " auto_import=false pq_captured=false"),
      std::string::npos);
}

TEST_F(DownloadTest, RefusedDownloadIsReported) {
  auto r = request("/d/manual.pdf", "https://www.geocaching.com/files/manual.pdf");
  EXPECT_FALSE(r.allowed);
  // A refusal leaves the destination untouched and creates no pending record, so a later finish
  // has nothing to pick up.
  EXPECT_EQ(r.destination, "/d/manual.pdf");
  EXPECT_EQ(raw("gc-browser-download-blocked").back(),
            R"({"fileName":"manual.pdf","url":"https://www.geocaching.com/files/manual.pdf"})");
  EXPECT_TRUE(raw("gc-browser-progress").empty());
  std::lock_guard lock(state().pending_downloads_mutex);
  EXPECT_TRUE(state().pending_downloads.empty());
}

// A quick add is a tab id with a deadline, and it marks one download of that tab for auto import.
// Three cases follow: a download in another tab, one in the right tab in time, and one after the
// deadline.
TEST_F(DownloadTest, QuickAddDeadline) {
  ok("gc_browser_new_tab", Json::object());  // tab 2
  // A negative `from_now` puts the deadline in the past, so the test need not sleep.
  auto set = [&](std::uint64_t tab, std::chrono::seconds from_now) {
    std::lock_guard lock(state().quick_add_mutex);
    state().quick_add = std::pair{tab, std::chrono::steady_clock::now() + from_now};
  };
  auto deadline = [&] {
    std::lock_guard lock(state().quick_add_mutex);
    return state().quick_add;
  };
  set(1, std::chrono::seconds(20));
  auto other = request("/d/a.gpx", "https://h.example/a.gpx", 2);  // another tab: left in place
  EXPECT_FALSE(pending(other.destination)->auto_import);
  EXPECT_TRUE(deadline());
  auto mine = request("/d/b.zip", "https://h.example/b.zip", 1);  // consumed by any kind
  EXPECT_TRUE(pending(mine.destination)->auto_import);
  EXPECT_FALSE(deadline());
  set(1, std::chrono::seconds(-1));  // passed: cleared, no quick add
  auto late = request("/d/c.gpx", "https://h.example/c.gpx", 1);
  EXPECT_FALSE(pending(late.destination)->auto_import);
  EXPECT_FALSE(deadline());
}

TEST_F(DownloadTest, CapturedDownloadsProceedWhateverTheyLookLike) {
  std::vector<app::PqDownloadResult> results;
  set_waiter(1, results);
  // With no destination and a bare host the normal rules find no kind and would refuse. The waiter
  // makes it a zip anyway, so the fallback name `download` becomes `download.zip` behind the time
  // stamp.
  auto r = request("", "https://h.example/");
  ASSERT_TRUE(r.allowed);
  EXPECT_TRUE(fs::path(r.destination).filename().string().ends_with("_download.zip"));
  auto record = pending(r.destination);
  EXPECT_TRUE(record->pq_captured);
  EXPECT_EQ(record->kind, app::BrowserDownloadKind::Zip);
  // A captured download belongs to the waiting job, so the page gets neither a progress event nor
  // a scan script.
  EXPECT_TRUE(raw("gc-browser-progress").empty());
  EXPECT_TRUE(views().view("gc-browser-tab-1")->scripts.empty());

  write_file(r.destination, "zip bytes");
  finish(r.destination, true);
  ASSERT_EQ(results.size(), 1u);
  // The job receives the name from the record, without the prefix and the added extension.
  EXPECT_EQ(results[0].file_name, "download");
  EXPECT_TRUE(results[0].success);
  // The file stays in place because the job still has to read it.
  EXPECT_TRUE(fs::exists(r.destination));  // the job's file
  {
    std::lock_guard lock(state().pq_download_waiter_mutex);
    EXPECT_FALSE(state().pq_download_waiter);  // one-shot
  }
  auto second = request("/d/x.zip", "https://h.example/x.zip");  // not captured any longer
  finish(second.destination, true);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(DownloadTest, FailedDownloads) {
  auto r = request("/d/a.gpx", "https://h.example/a.gpx");
  write_file(r.destination, "partial");
  // Drops the `downloading` event of the request, so the comparison below sees what the finish
  // sent and nothing else.
  app.clear_events();
  finish(r.destination, false);
  // A failed download with a record loses its partial file, and the progress goes back to idle
  // without a GPX event.
  EXPECT_FALSE(fs::exists(r.destination));
  EXPECT_EQ(raw("gc-browser-progress"), std::vector<std::string>{R"({"stage":"idle","fileName":""})"});
  EXPECT_TRUE(raw("gc-browser-gpx-downloaded").empty());

  // With a waiter but no record the name is unknown, so the job is told `pocket_query.zip`. The
  // partial file is left to the job here, unlike above.
  std::vector<app::PqDownloadResult> results;  // in the job's tab without a record
  set_waiter(1, results);
  const auto partial = downloads() / "lost.zip";
  write_file(partial, "partial");
  finish(partial.string(), false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].file_name, "pocket_query.zip");
  EXPECT_FALSE(results[0].success);
  EXPECT_TRUE(fs::exists(partial));
}

TEST_F(DownloadTest, GpxFinishCarriesTheTabsFavouriteSnapshot) {
  auto r = request("/d/GC12ABC.gpx", "https://www.geocaching.com/geocache/GC12ABC/gpx");
  {
    // The snapshot is set between request and finish, so the 1234 in the event shows that it is
    // read when the download finishes.
    std::lock_guard lock(state().tabs_mutex);
    state().tabs.tabs[0].favorite_snapshot = app::PageFavoriteSnapshot{"GC12ABC", 1234};
  }
  write_file(r.destination, kGpx);
  app.clear_events();
  finish(r.destination, true, "https://www.geocaching.com/geocache/GC12ABC/gpx");
  EXPECT_EQ(raw("gc-browser-progress"), std::vector<std::string>{R"({"stage":"idle","fileName":""})"});
  auto events = raw("gc-browser-gpx-downloaded");
  ASSERT_EQ(events.size(), 1u);
  // For a single GPX file the path to import and the path to clean up are the same, hence `{0}`
  // twice. json_string supplies the quotes and escapes.
  EXPECT_EQ(events[0],
            fmt::format(R"({{"paths":[{0}],"gpxNames":["GC12ABC.gpx"],"fileName":"GC12ABC.gpx",)"
                        R"("fromZip":false,"cleanupPath":{0},)"
                        R"("url":"https://www.geocaching.com/geocache/GC12ABC/gpx","autoImport":false,)"
                        R"("pageFavoritePoints":1234,"pageFavoriteGcCode":"GC12ABC"}})",
                        json_string(r.destination)));
  // Finishing takes the record out of the pending map.
  EXPECT_FALSE(pending(r.destination));
  {
    std::lock_guard lock(state().tabs_mutex);
    EXPECT_TRUE(state().tabs.tabs[0].favorite_snapshot);  // stays in the tab
    // A snapshot may have points without a code; the event then carries 7 and a null code instead
    // of dropping both.
    state().tabs.tabs[0].favorite_snapshot = app::PageFavoriteSnapshot{std::nullopt, 7};
  }
  auto again = request("/d/GC12ABC.gpx", "https://www.geocaching.com/geocache/GC12ABC/gpx");
  write_file(again.destination, kGpx);
  finish(again.destination, true);
  auto payload = Json::parse(raw("gc-browser-gpx-downloaded").back());
  EXPECT_EQ(payload["pageFavoritePoints"], 7);
  EXPECT_TRUE(payload["pageFavoriteGcCode"].is_null());
}

// The request is fired first because it names the target, and the archive is then written there as
// the browser would have done.
TEST_F(DownloadTest, ZipWithThreeGpxFiles) {
  auto r = request("/d/list.zip", "https://www.geocaching.com/plan/lists/BM1/gpx");
  testing::write_zip(r.destination,
                     {{"a.gpx", kGpx}, {"b-wpts.gpx", kGpx}, {"c.gpx", kGpx}, {"readme.txt", "x"}});
  app.clear_events();
  finish(r.destination, true);
  Json payload;
  // Unpacking runs on another thread. The checks below do not wait again, so the zip must be
  // deleted and the idle progress sent before this event goes out.
  ASSERT_TRUE(waitFor([&] {
    auto list = raw("gc-browser-gpx-downloaded");
    if (list.empty()) return false;
    payload = Json::parse(list[0]);
    return true;
  }));
  // Waypoint files come after the others, so `b-wpts.gpx` moves behind `c.gpx`; `readme.txt` is
  // left out.
  EXPECT_EQ(payload["gpxNames"], (Json{"a.gpx", "c.gpx", "b-wpts.gpx"}));
  EXPECT_EQ(payload["paths"].size(), 3u);
  EXPECT_TRUE(payload["fromZip"]);
  EXPECT_TRUE(payload["pageFavoritePoints"].is_null());
  EXPECT_TRUE(payload["pageFavoriteGcCode"].is_null());
  EXPECT_FALSE(fs::exists(r.destination));
  // For a zip the clean-up path is the folder of the unpacked files, directly inside the downloads
  // folder, so one clean-up call can remove them together.
  fs::path folder = payload["cleanupPath"].get<std::string>();
  EXPECT_EQ(folder.parent_path(), downloads());
  for (const auto& p : payload["paths"]) EXPECT_EQ(fs::path(p.get<std::string>()).parent_path(), folder);
  auto progress = raw("gc-browser-progress");
  EXPECT_EQ(progress.front(), R"({"stage":"extracting","fileName":"list.zip"})");
  EXPECT_EQ(progress.back(), R"({"stage":"idle","fileName":""})");
}

// Both archives end in the same event. Its `error` field tells them apart: null for a readable zip
// without GPX files, a text for a damaged one.
TEST_F(DownloadTest, ZipWithoutGpxAndDamagedZip) {
  auto empty = request("/d/docs.zip", "https://h.example/docs.zip");
  testing::write_zip(empty.destination, {{"readme.txt", "x"}});
  finish(empty.destination, true);
  auto broken = request("/d/broken.zip", "https://h.example/broken.zip");
  write_file(broken.destination, "PK\3\4 not really");
  finish(broken.destination, true);
  std::vector<Json> events;
  ASSERT_TRUE(waitFor([&] {
    // Rebuilt on each poll, or events seen earlier would be counted twice. The two may arrive in
    // either order, so they are looked up by name.
    events.clear();
    for (const auto& e : raw("gc-browser-zip-no-gpx")) events.push_back(Json::parse(e));
    return events.size() == 2;
  }));
  auto by_name = [&](const char* name) {
    for (const auto& e : events)
      if (e["fileName"] == name) return e;
    return Json();
  };
  EXPECT_TRUE(by_name("docs.zip")["error"].is_null());
  EXPECT_TRUE(by_name("broken.zip")["error"].is_string());
  EXPECT_FALSE(fs::exists(empty.destination));
  EXPECT_FALSE(fs::exists(broken.destination));
  EXPECT_NE(debug_log().find("zip contained no gpx files: docs.zip"), std::string::npos);
  EXPECT_NE(debug_log().find("zip extract error (broken.zip): "), std::string::npos);
}

// Without a record the file name comes from the path and its extension picks the kind. `lost.data`
// has none of the known ones and goes out as GPX, with auto import off.
TEST_F(DownloadTest, FinishWithoutARecordFollowsTheExtension) {
  fs::create_directories(downloads());
  write_file(downloads() / "lost.csv", "GC-Code;FP\r\nGC1;2\r\n");
  finish((downloads() / "lost.csv").string(), true, "https://project-gc.com/x");
  EXPECT_EQ(raw("gc-browser-csv-downloaded").back(),
            fmt::format(
                R"({{"path":{0},"fileName":"lost.csv","cleanupPath":{0},"url":"https://project-gc.com/x"}})",
                json_string((downloads() / "lost.csv").string())));
  write_file(downloads() / "lost.data", kGpx);
  finish((downloads() / "lost.data").string(), true);
  auto gpx = Json::parse(raw("gc-browser-gpx-downloaded").back());
  EXPECT_EQ(gpx["fileName"], "lost.data");
  EXPECT_FALSE(gpx["autoImport"]);
  testing::write_zip(downloads() / "LOST.ZIP", {{"a.gpx", kGpx}});
  finish((downloads() / "LOST.ZIP").string(), true);
  // The upper-case extension still counts as a zip; the file's removal shows that it was unpacked.
  EXPECT_TRUE(waitFor([&] { return !fs::exists(downloads() / "LOST.ZIP"); }));
  finish(std::nullopt, true);  // no path: nothing more
}

TEST_F(BrowserTest, CleanupRemovesOnlyWhatLiesInsideTheDownloadsFolder) {
  fs::path folder = state().downloads_dir;
  write_file(folder / "1_a.gpx", "x");
  write_file(folder / "zip_1" / "a.gpx", "x");
  write_file(dir / "outside.gpx", "x");
  // The link lies inside the folder but points outside, so clean-up must not follow it and delete
  // the target.
  fs::create_symlink(dir / "outside.gpx", folder / "link.gpx");
  // Covers a file, a folder, an outside path, the downloads folder itself, the link, a missing
  // file and a path that leaves through `..`. The command answers `null` for all of them, so the
  // checks on disk below show what was removed.
  for (const fs::path& p : {folder / "1_a.gpx", folder / "zip_1", dir / "outside.gpx", folder,
                            folder / "link.gpx", folder / "missing.gpx", folder / ".." / "outside.gpx"}) {
    auto outcome = call("cleanup_browser_download", {{"path", p.string()}});
    EXPECT_TRUE(outcome.ok) << p;
    EXPECT_EQ(outcome.text, "null");
  }
  EXPECT_FALSE(fs::exists(folder / "1_a.gpx"));
  EXPECT_FALSE(fs::exists(folder / "zip_1"));
  EXPECT_TRUE(fs::exists(dir / "outside.gpx"));
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace trevanto::browser
