// The title-message channel against fake tab web views: chunks and their binding to a tab, Project-GC
// messages, profiles, open-tab requests, page summaries with their updates, and the host gates.
#include "browser/marked_titles.h"

#include <gtest/gtest.h>

#include <future>

#include "browser/browser_channel_harness.h"
#include "browser/browser_tasks.h"
#include "sqlite/sqlite.h"

namespace trevanto::browser {
namespace {

constexpr const char* kCachePage = "https://www.geocaching.com/geocache/GC12AB";

// Fixture with two ways in: chunk() feeds the chunk store directly, while titles set through the
// harness take the whole path through a tab, including the host checks.
class MarkedTitles : public ::testing::Test {
 protected:
  // Registers a pending result for the tab; the joined texts it receives are collected.
  void pend(std::uint64_t id, std::uint64_t tab_id) {
    app::PendingScriptResult pending;
    pending.tab_id = tab_id;
    // Runs once all chunks of the request are there; every joined text lands in delivered, in the
    // order of completion.
    pending.reply = [this](app::ScriptReplyMessage message) { delivered.push_back(message.text); };
    std::lock_guard lock(h.browser->pending_script_results_mutex);
    h.browser->pending_script_results[id] = std::move(pending);
  }
  bool pending(std::uint64_t id) {
    std::lock_guard lock(h.browser->pending_script_results_mutex);
    return h.browser->pending_script_results.contains(id);
  }
  void chunk(std::uint64_t tab_id, const std::string& payload) {
    // A payload that does not parse ends here, so for the caller it looks the same as a chunk the
    // store turns down.
    if (auto parsed = parse_result_chunk(payload)) store_script_result_chunk(*h.browser, tab_id, *parsed);
  }

  testing::BrowserChannelHarness h;
  std::vector<std::string> delivered;
};

TEST_F(MarkedTitles, ChunksAreJoinedOnceInIndexOrder) {
  pend(5, 1);
  // The payload reads request:index:total:text, so this is the second of two chunks for request 5.
  // It arrives first and must wait for index 0.
  chunk(1, "5:1:2:cd");
  EXPECT_TRUE(delivered.empty());
  chunk(1, "5:0:2:ab");
  EXPECT_EQ(delivered, std::vector<std::string>{"abcd"});
  EXPECT_FALSE(pending(5));
  // The request was removed on delivery, so a repeated chunk finds nothing to fill and the reply
  // does not run twice.
  chunk(1, "5:0:2:ab");
  EXPECT_EQ(delivered.size(), 1u);

  // A later copy of a chunk wins; the first chunk fixes the slot count.
  pend(6, 1);
  chunk(1, "6:0:2:xx");
  chunk(1, "6:0:2:ab");
  // Only the first three colons separate fields; the text is "c:d", which makes "abc:d" in total.
  chunk(1, "6:1:2:c:d");
  EXPECT_EQ(delivered.back(), "abc:d");
  pend(7, 1);
  chunk(1, "7:0:3:a");
  // The first chunk fixed three slots, so index 3 does not fit and is dropped, although it is
  // valid for the total of 4 it names itself.
  chunk(1, "7:3:4:d");
  chunk(1, "7:1:3:b");
  EXPECT_EQ(delivered.size(), 2u);
  chunk(1, "7:2:3:c");
  EXPECT_EQ(delivered.back(), "abc");
}

TEST_F(MarkedTitles, ChunksThatChangeNothing) {
  pend(5, 1);
  // In turn: an index equal to the total, an index that is no number, no text field, a request
  // nobody waits for, a total of zero and a total one above the cap of 4096.
  for (const char* payload : {"5:2:2:x", "5:x:2:a", "5:1:2", "9:0:1:a", "5:0:0:a", "5:0:4097:a"})
    chunk(1, payload);
  // A chunk for this request from another tab is dropped.
  chunk(2, "5:0:1:forged");
  EXPECT_TRUE(delivered.empty());
  ASSERT_TRUE(pending(5));
  {
    std::lock_guard lock(h.browser->pending_script_results_mutex);
    // A total of 0 means that no chunk has been accepted yet; a dropped one must not fix the slot
    // count.
    EXPECT_EQ(h.browser->pending_script_results[5].total, 0u);
  }
  chunk(1, "5:0:4096:a");  // at the cap: slots are made
  std::lock_guard lock(h.browser->pending_script_results_mutex);
  EXPECT_EQ(h.browser->pending_script_results[5].chunks.size(), 4096u);
}

TEST_F(MarkedTitles, ChunkTitlesArriveThroughTheTabAndLeaveItsTitle) {
  auto tab = h.add_tab(kCachePage);
  auto other = h.add_tab("https://evil.test/");
  pend(11, tab);
  // The request id is right but the tab is not the one the request was sent to, so this text must
  // not complete it.
  h.title(other, "__TRVN_MACRO_RES__:11:0:1:forged");
  h.title(tab, "__TRVN_MACRO_RES__:11:0:1:eyJvayI6dHJ1ZX0=");
  // The text arrives just as it was sent; nothing on this path decodes it.
  EXPECT_EQ(delivered, std::vector<std::string>{"eyJvayI6dHJ1ZX0="});
  // A marked title is a message and must not replace the title shown for the tab.
  EXPECT_EQ(h.tab(tab).title, "Webbrowser");
  EXPECT_TRUE(h.app.events().empty());
}

TEST_F(MarkedTitles, ProjectGcMessagesReachOnlyTheJobsTabOnItsSite) {
  auto job_tab = h.add_tab("https://project-gc.com/Tools/VirtualGPS");
  auto other = h.add_tab("https://www.project-gc.com/");
  auto gc_tab = h.add_tab(kCachePage);
  {
    // The job is bound to the first tab; the second one is on the same site but does not belong to
    // the job.
    std::lock_guard lock(h.browser->pgc_job_mutex);
    h.browser->pgc_job = app::PgcVgpsJob{};
    h.browser->pgc_job->tab_id = job_tab;
  }
  std::vector<std::string> applied;
  // The hook stands in for the real handling and notes each message that gets through. It holds a
  // reference to the local list, so it is taken out again before the test ends.
  set_pgc_message_hook([&](app::AppHandle&, app::BrowserState&, std::optional<app::PgcVgpsJob>& slot,
                           const std::string& kind, const std::optional<std::string>& detail) {
    EXPECT_TRUE(slot.has_value());
    applied.push_back(kind + " " + debug_option(detail));
  });
  // The part after the last bar is cut off, so this is a kind without detail, and "error|a|b|4"
  // below has the detail "a|b".
  h.title(job_tab, "__TRVN_PGC__:clicked_vgps|3");
  h.title(other, "__TRVN_PGC__:error|a|b|4");
  // A blank kind is dropped before anything is logged, and an unknown kind such as "dance" does
  // not reach the hook.
  h.title(job_tab, "__TRVN_PGC__: |x|5");
  h.title(gc_tab, "__TRVN_PGC__:error|6");
  h.title(job_tab, "__TRVN_PGC__:dance|a|7");
  h.title(job_tab, "__TRVN_PGC__:error|kaputt|9");
  {
    std::lock_guard lock(h.browser->pgc_job_mutex);
    h.browser->pgc_job.reset();
  }
  // The tab and the message are both fine, but with the slot empty there is no job to apply it to.
  h.title(job_tab, "__TRVN_PGC__:error|10");
  set_pgc_message_hook({});
  EXPECT_EQ(applied, (std::vector<std::string>{"clicked_vgps None", "error Some(\"kaputt\")"}));
  std::string log = h.log();
  EXPECT_NE(log.find(fmt::format("tab={} pgc message kind=clicked_vgps detail=None\n", job_tab)),
            std::string::npos);
  // The other tab's message is logged although it is not applied: the site check comes before the
  // log line, the check for the job's tab concerns the hook alone.
  EXPECT_NE(log.find(fmt::format("tab={} pgc message kind=error detail=Some(\"a|b\")\n", other)),
            std::string::npos);
  EXPECT_EQ(log.find(fmt::format("tab={} pgc", gc_tab)), std::string::npos);  // not from the Project-GC site
  EXPECT_EQ(log.find("kind= "), std::string::npos);
  EXPECT_EQ(h.tab(job_tab).title, "Webbrowser");
}

TEST_F(MarkedTitles, ProfilesFromTheGeocachingSiteOnly) {
  auto tab = h.add_tab("https://www.geocaching.com/play/search");
  auto evil = h.add_tab("https://evil.test/play/search");
  const std::string profile = R"(__TRVN_USER_PROFILE__:{"username":" Anna ","homeLat":47.5,"homeLon":8.25})";
  h.title(tab, profile);
  // The same profile is sent on again; repeats are not filtered out here.
  h.title(tab, profile);
  h.title(evil, profile);
  // A blank name together with coordinates practically at zero holds nothing usable, so no event
  // is sent.
  h.title(tab, R"(__TRVN_USER_PROFILE__:{"username":" ","homeLat":0,"homeLon":0.0000005})");
  // The name is expected without the blanks around it.
  const std::string event = R"({"username":"Anna","homeLat":47.5,"homeLon":8.25})";
  EXPECT_EQ(h.payloads("gc-browser-user-profile"), (std::vector<std::string>{event, event}));
  EXPECT_NE(h.log().find(
                fmt::format("tab={} detected GC user profile: username=Some(\"Anna\") has_home=true\n", tab)),
            std::string::npos);
  EXPECT_EQ(h.log().find(fmt::format("tab={} detected", evil)), std::string::npos);
}

TEST_F(MarkedTitles, OpenTabRequests) {
  auto tab = h.add_tab(kCachePage);
  // The number before the bar is cut off and the rest is taken as the address. This one is refused
  // for its scheme, the next because it is no URL.
  h.title(tab, "__TRVN_OPEN_TAB__:1700000000000|ftp://a.test/x");
  h.title(tab, "__TRVN_OPEN_TAB__:1700000000001|kein url");
  // Without a bar the whole payload is the address. It is normalised before use, so the host
  // appears as a.test in the log and in the tab.
  h.title(tab, "__TRVN_OPEN_TAB__:https://A.test/ohne-strich");
  // The tab is opened by a task, so the checks have to wait for it.
  browser::wait_for_tasks();
  EXPECT_EQ(h.log().find("open_new_tab url=ftp"), std::string::npos);
  EXPECT_NE(h.log().find(fmt::format("tab={} hook open_new_tab url=https://a.test/ohne-strich\n", tab)),
            std::string::npos);
  auto labels = h.app.views.labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), tab_label(2)), labels.end());
  std::lock_guard lock(h.browser->tabs_mutex);
  // Only the last of the three requests added a tab, and it became the active one.
  ASSERT_EQ(h.browser->tabs.tabs.size(), 2u);
  EXPECT_EQ(h.browser->tabs.tabs[1].url, "https://a.test/ohne-strich");
  EXPECT_EQ(h.browser->tabs.active_tab_id, 2u);
}

TEST_F(MarkedTitles, PageSummaryUpdatesTheTabAndTheDatabase) {
  h.open_database();
  {
    std::lock_guard lock(h.app_state->mutex);
    h.app_state->record.config.scrape_personal_note = true;
    h.app_state->record.config.scrape_favorite_points = true;
    // The cache must already be in the database, as the summary is checked to update this row; it
    // starts without favourite points or a note.
    sqlite::execute_script(h.app_state->record.connection->get(),
                           "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon) VALUES "
                           "('GC12AB', 'A', 'Traditional', 'Small', 1, 2)");
  }
  auto tab = h.add_tab(kCachePage);
  // The fields are favourite points, code, kind and note. "1.234" is read as 1234 with the dot as
  // thousands separator, the code is put in upper case and the note is percent-decoded.
  h.title(tab, "__TRVN_PAGE__:1.234|gc12ab|cache|Meine%20Notiz");
  // The database is written by a task, so the row and the events are checked only after it has
  // ended.
  browser::wait_for_tasks();
  auto record = h.tab(tab);
  EXPECT_EQ(record.gc_code, "GC12AB");
  EXPECT_EQ(record.quick_add_kind, "cache");
  EXPECT_TRUE(record.has_gpx_download);
  ASSERT_TRUE(record.favorite_snapshot);
  EXPECT_EQ(record.favorite_snapshot->favorite_points, 1234);
  ASSERT_TRUE(record.personal_note_snapshot);
  EXPECT_EQ(record.personal_note_snapshot->personal_note, "Meine Notiz");
  EXPECT_EQ(record.title, "Webbrowser");
  {
    std::lock_guard lock(h.app_state->mutex);
    sqlite::Statement row(h.app_state->record.connection->get(),
                          "SELECT favorite_points, personal_note FROM caches WHERE gc_code = 'GC12AB'");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.column_int64(0), 1234);
    EXPECT_EQ(row.column_text(1), "Meine Notiz");
  }
  auto names = h.event_names();
  // Counted and not compared as a list, because the favourites and note updates send events of
  // their own.
  EXPECT_EQ(std::count(names.begin(), names.end(), "gc-browser-tabs-changed"), 1);
  EXPECT_EQ(h.payloads("gc-cache-favorites-updated"),
            std::vector<std::string>{R"({"gcCode":"GC12AB","favoritePoints":1234})"});
  EXPECT_EQ(h.payloads("gc-cache-personal-note-updated"),
            std::vector<std::string>{R"({"gcCode":"GC12AB","personalNote":"Meine Notiz"})"});
  EXPECT_NE(
      h.log().find(fmt::format(
          "tab={} scraped page info: PageScrapeResult {{ favorite: Some(PageFavoriteSnapshot {{ "
          "favorite_points: 1234, gc_code: Some(\"GC12AB\") }}), personal_note: "
          "Some(PagePersonalNoteSnapshot {{ personal_note: \"Meine Notiz\", gc_code: Some(\"GC12AB\") }}), "
          "gc_code: Some(\"GC12AB\"), has_gpx_download: true, quick_add_kind: Some(\"cache\") }}\n",
          tab)),
      std::string::npos);

  // An empty summary clears what the last one set, and still tells the page.
  h.app.clear_events();
  h.title(tab, "__TRVN_PAGE__:");
  record = h.tab(tab);
  EXPECT_EQ(record.gc_code, std::nullopt);
  EXPECT_EQ(record.quick_add_kind, std::nullopt);
  EXPECT_FALSE(record.has_gpx_download);
  EXPECT_FALSE(record.favorite_snapshot);
  EXPECT_FALSE(record.personal_note_snapshot);
  // The tab change is the only event: an empty summary reports no new favourites or note for the
  // cache.
  EXPECT_EQ(h.event_names(), std::vector<std::string>{"gc-browser-tabs-changed"});
}

TEST_F(MarkedTitles, PagesOfOtherHostsChangeNothing) {
  h.open_database();
  {
    std::lock_guard lock(h.app_state->mutex);
    h.app_state->record.config.scrape_personal_note = true;
    // The row starts with 3 points and a NULL note, so a summary that got through would show as
    // 999 or as a note.
    sqlite::execute_script(
        h.app_state->record.connection->get(),
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, favorite_points) "
        "VALUES ('GC12AB', 'A', 'Traditional', 'Small', 1, 2, 3)");
  }
  // A look-alike host is no subdomain.
  for (const char* url : {"https://evil.test/geocache/GC12AB", "https://notgeocaching.com/GC12AB",
                          "https://geocaching.com.evil.test/"}) {
    // Each address starts with an empty event list, so a leftover from the round before cannot
    // hide or cause a failure.
    h.app.clear_events();
    auto tab = h.add_tab(url);
    h.title(tab, "__TRVN_PAGE__:999|GC12AB|cache|Gefälscht");
    h.title(tab, "__TRVN_MACRO_RES__:1:0:1:x");
    // Even an unknown marker is kept out of the tab's title.
    h.title(tab, "__TRVN_UNKNOWN__:x");
    browser::wait_for_tasks();
    auto record = h.tab(tab);
    EXPECT_EQ(record.gc_code, std::nullopt) << url;
    EXPECT_EQ(record.title, "Webbrowser") << url;
    EXPECT_TRUE(h.app.events().empty()) << url;
  }
  std::lock_guard lock(h.app_state->mutex);
  sqlite::Statement row(h.app_state->record.connection->get(),
                        "SELECT favorite_points, personal_note IS NULL FROM caches WHERE gc_code = 'GC12AB'");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.column_int64(0), 3);
  // The query returns 1 for IS NULL, so the note was left alone.
  EXPECT_EQ(row.column_int64(1), 1);
  EXPECT_EQ(h.log().find("scraped page info"), std::string::npos);
}

TEST_F(MarkedTitles, SubdomainsOfTheGeocachingSiteCount) {
  auto tab = h.add_tab("https://labs.geocaching.com/x");
  // Points and note may be empty while code and kind are still taken over.
  h.title(tab, "__TRVN_PAGE__:|GC77|list|");
  EXPECT_EQ(h.tab(tab).quick_add_kind, "list");
}

}  // namespace
}  // namespace trevanto::browser
