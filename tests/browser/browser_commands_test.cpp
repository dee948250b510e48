// The browser's page commands through the dispatcher, against fake web views.
#include "browser/browser_commands.h"

#include "browser/page_scripts.h"
#include "browser_fixture.h"

namespace trevanto::browser {
namespace {

// Sends page commands through the dispatcher and checks which tab they reach, what that tab's fake
// view was told to load or run, and which error text comes back. Tab ids count up from 1 and
// show() makes the first, so tabs opened afterwards start at 2. Commands without a tab id work on
// the active tab, which is why tests open or select one first. The quick-add deadline is shared
// state, read under its mutex.
TEST_F(BrowserTest, OpenUrlSelectsAMatchingTab) {
  show();
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/geocache/GC12ABC_a-cache"}});
  ok("gc_browser_new_tab", {{"url", "https://www.geocaching.com/play/Search"}});
  EXPECT_EQ(active_id(), 3u);
  ok("gc_browser_open_url", {{"url", "HTTPS://WWW.GEOCACHING.COM/play/search"}});  // case aside: tab 3
  EXPECT_EQ(tab_ids().size(), 3u);
  // The short address and tab 2's longer one both yield GC12ABC; the name after the underscore is
  // not part of the code.
  ok("gc_browser_open_url", {{"url", "https://coord.info/GC12ABC"}});  // the same GC code: tab 2
  EXPECT_EQ(active_id(), 2u);
  EXPECT_EQ(tab_ids().size(), 3u);
  ok("gc_browser_open_url", {{"url", "https://www.geocaching.com/geocache/GC999"}});
  EXPECT_EQ(tab_ids().size(), 4u);
  EXPECT_EQ(active_id(), 4u);
  EXPECT_NE(debug_log().find("gc_browser_open_url url=https://coord.info/GC12ABC"), std::string::npos);
}

TEST_F(BrowserTest, AddressTexts) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // An address must parse and then have an http or https scheme: geocaching.com fails at the first
  // step, javascript:alert(1) at the second. Preset names are matched with their case, so
  // Geocaching is unknown.
  const Case cases[] = {
      {"gc_browser_open_url", {{"url", "geocaching.com"}}, "Ungültige Ziel-URL: relative URL without a base"},
      {"gc_browser_open_url",
       {{"url", "file:///etc/passwd"}},
       "Es werden nur http- und https-URLs unterstützt."},
      {"gc_browser_new_tab",
       {{"url", "javascript:alert(1)"}},
       "Es werden nur http- und https-URLs unterstützt."},
      {"gc_browser_new_tab", {{"url", "http://"}}, "Ungültige Ziel-URL: empty host"},
      {"gc_browser_open_preset", {{"site", "Geocaching"}}, "Unbekannte Webseite: Geocaching"},
      {"gc_browser_open_preset", {{"site", ""}}, "Unbekannte Webseite: "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args.dump();
}

TEST_F(BrowserTest, NewTabDefaultsToTheStartPage) {
  show();
  ok("gc_browser_new_tab", {{"url", nullptr}});
  ok("gc_browser_new_tab", Json::object());
  ok("gc_browser_new_tab", {{"url", "   "}});
  // Null, a missing argument and blanks all lead to the start page.
  for (std::uint64_t id : {2, 3, 4}) EXPECT_EQ(tab(id).url, "https://www.geocaching.com/");
  // A value of the wrong type is refused and does not fall back to the start page.
  auto rejected = call("gc_browser_new_tab", {{"url", 5}});
  EXPECT_FALSE(rejected.ok);
}

TEST_F(BrowserTest, PresetsLoadInTheActiveTabOrWaitForTheFirst) {
  ok("gc_browser_open_preset", {{"site", "project-gc"}});  // no tab: the first tab's address
  show();
  EXPECT_EQ(tab(1).url, "https://project-gc.com/");
  {
    std::lock_guard lock(state().tabs_mutex);
    // These values stand for what a scan of the old page would have left, so that the test can see
    // them cleared.
    state().tabs.tabs[0].gc_code = "GC1";
    state().tabs.tabs[0].personal_note_snapshot = app::PagePersonalNoteSnapshot{"note", "GC1"};
  }
  ok("gc_browser_open_preset", {{"site", "geocaching"}});
  EXPECT_EQ(views().view("gc-browser-tab-1")->loads.back(), "https://www.geocaching.com/");
  // Both fields describe the page being left, so they go as soon as the new load is requested.
  EXPECT_FALSE(tab(1).gc_code);
  EXPECT_FALSE(tab(1).personal_note_snapshot);
  EXPECT_EQ(tab(1).url, "https://project-gc.com/");  // until the page load reports
}

TEST_F(BrowserTest, QuickAddsClickAndSetTheirDeadline) {
  EXPECT_EQ(error("gc_browser_quick_add_cache"), "Browser ist nicht geöffnet.");
  {
    std::lock_guard lock(state().quick_add_mutex);
    // A refused quick add must not leave a deadline behind.
    EXPECT_FALSE(state().quick_add);
  }
  show();
  ok("gc_browser_new_tab", Json::object());
  ok("gc_browser_quick_add_cache");
  auto scripts = views().view("gc-browser-tab-2")->scripts;
  ASSERT_EQ(scripts.size(), 2u);
  // The order counts: the forced scan is evaluated before the click.
  EXPECT_EQ(scripts[0], forced_scan_script());
  EXPECT_EQ(scripts[1], cache_click_script());
  // The time is taken after the command, so a deadline of 20 seconds lies at most 20 seconds ahead
  // of it. The lower bound of 19 leaves a second for a slow run.
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(state().quick_add_mutex);
    ASSERT_TRUE(state().quick_add);
    EXPECT_EQ(state().quick_add->first, 2u);
    EXPECT_GT(state().quick_add->second, now + std::chrono::seconds(19));
    EXPECT_LE(state().quick_add->second, now + std::chrono::seconds(20));
  }
  ok("gc_browser_select_tab", {{"tabId", 1}});
  // Evaluation now fails in tab 1, yet the new deadline must be there, which shows that it is
  // stored before the click is tried.
  views().fail_op["eval:gc-browser-tab-1"] = "no page";
  EXPECT_EQ(error("gc_browser_quick_add_list"), "Listen-GPX-Download konnte nicht ausgelöst werden: no page");
  {
    std::lock_guard lock(state().quick_add_mutex);  // replaced by the list page's, set before the click
    EXPECT_EQ(state().quick_add->first, 1u);
    // Measured from the earlier time, more than 44 seconds cannot be the cache page's 20, so the
    // deadline was really replaced.
    EXPECT_GT(state().quick_add->second, now + std::chrono::seconds(44));
  }
  EXPECT_NE(debug_log().find("gc_browser_quick_add_list invoked on tab=1"), std::string::npos);
  EXPECT_EQ(error("gc_browser_quick_add_cache"), "GPX-Download konnte nicht ausgelöst werden: no page");
}

TEST_F(BrowserTest, QuickAddWithoutTheTabsView) {
  show();
  // Only the view goes; the tab's record stays active. That gives a different error from having no
  // tab at all.
  views().close_view("gc-browser-tab-1");
  EXPECT_EQ(error("gc_browser_quick_add_list"), "Browser-Tab ist nicht geöffnet.");
}

TEST_F(BrowserTest, TabIdArgumentsAreChecked) {
  // A tab id has to be present and a whole number of zero or more; anything else is refused, not
  // rounded or defaulted.
  auto negative = call("gc_browser_close_tab", {{"tabId", -1}});
  EXPECT_FALSE(negative.ok);
  auto missing = call("gc_browser_select_tab", Json::object());
  EXPECT_FALSE(missing.ok);
  auto fraction = call("gc_browser_select_tab", {{"tabId", 1.5}});
  EXPECT_FALSE(fraction.ok);
}

}  // namespace
}  // namespace trevanto::browser
