// The page-load handler and ordinary page titles, against fake web views.
#include "browser/page_load.h"

#include "app/app_state.h"
#include "browser/page_scripts.h"
#include "browser/title_channel.h"
#include "browser_fixture.h"
#include "sites/site_addresses.h"

namespace trevanto::browser {
namespace {

using app::PageLoadPhase;

TEST_F(BrowserTest, LoadStartOfANewAddressResetsTheTab) {
  show();
  const std::string label = "gc-browser-tab-1";
  views().fire_page_load(label, PageLoadPhase::Started, "https://www.geocaching.com/geocache/GC12ABC");
  {
    std::lock_guard lock(state().tabs_mutex);
    auto& t = state().tabs.tabs[0];
    t.title = "GC12ABC Fixture";
    t.quick_add_kind = "cache";
    t.has_gpx_download = true;
    t.favorite_snapshot = app::PageFavoriteSnapshot{"GC12ABC", 3};
    t.personal_note_snapshot = app::PagePersonalNoteSnapshot{"note", "GC12ABC"};
  }
  // A reload of the same page keeps everything but the loading flag.
  views().fire_page_load(label, PageLoadPhase::Started, "https://www.geocaching.com/geocache/GC12ABC");
  EXPECT_EQ(tab(1).title, "GC12ABC Fixture");
  EXPECT_TRUE(tab(1).favorite_snapshot);
  EXPECT_TRUE(tab(1).loading);
  // Another page: title and code from the address, the page's findings gone, the note kept.
  views().fire_page_load(label, PageLoadPhase::Started, "https://project-gc.com/Tools/");
  auto t = tab(1);
  EXPECT_EQ(t.title, "project-gc.com");
  EXPECT_FALSE(t.gc_code);
  EXPECT_FALSE(t.quick_add_kind);
  EXPECT_FALSE(t.has_gpx_download);
  EXPECT_FALSE(t.favorite_snapshot);
  EXPECT_TRUE(t.personal_note_snapshot);
  // A redirect's final address is stored when loading finishes, the title stays.
  views().fire_page_load(label, PageLoadPhase::Finished, "https://project-gc.com/Tools/Other");
  EXPECT_EQ(tab(1).url, "https://project-gc.com/Tools/Other");
  EXPECT_EQ(tab(1).title, "project-gc.com");
  EXPECT_FALSE(tab(1).loading);
  EXPECT_NE(debug_log().find("tab=1 page_load loading=false url=https://project-gc.com/Tools/Other"),
            std::string::npos);
}

TEST_F(BrowserTest, FinishedLoadsStartThePageScripts) {
  show();
  const std::string label = "gc-browser-tab-1";
  const std::string init = init_script(sites::SiteAddresses{});
  auto scripts_after = [&](const std::string& url) {
    auto before = views().view(label)->scripts.size();
    views().fire_page_load(label, PageLoadPhase::Finished, url);
    auto all = views().view(label)->scripts;
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  };
  const std::string scan(page_scan_script()), profile(profile_script());
  EXPECT_EQ(scripts_after("https://www.geocaching.com/geocache/GC1"), (std::vector<std::string>{init, scan}));
  EXPECT_EQ(scripts_after("https://www.geocaching.com/play/search?x=1"),
            (std::vector<std::string>{init, scan, profile}));
  EXPECT_EQ(scripts_after("https://geocaching.com/PLAY/SEARCH/more"),
            (std::vector<std::string>{init, scan, profile}));
  EXPECT_EQ(scripts_after("https://www.geocaching.com/play/searching"),
            (std::vector<std::string>{init, scan}));
  EXPECT_EQ(scripts_after("https://project-gc.com/"), std::vector<std::string>{init});
  EXPECT_EQ(scripts_after("https://labs.geocaching.com/goto/x"), std::vector<std::string>{init});
  EXPECT_EQ(scripts_after("about:blank"), (std::vector<std::string>{init, scan}));
  {
    auto& s = *app.states().find<app::AppState>();
    std::lock_guard lock(s.mutex);
    s.record.config.gc_profile_sync_dismissed_name = true;
    s.record.config.gc_profile_sync_dismissed_home = true;
  }
  EXPECT_EQ(scripts_after("https://www.geocaching.com/play/search"), (std::vector<std::string>{init, scan}));
}

TEST_F(BrowserTest, AnEventForAClosedTabStillRunsItsScripts) {
  show();
  ok("gc_browser_new_tab", Json::object());
  auto view = views().view("gc-browser-tab-2");
  ok("gc_browser_close_tab", {{"tabId", 2}});
  app.clear_events();
  ASSERT_TRUE(view->callbacks.page_load);
  std::thread([&] {
    view->callbacks.page_load(PageLoadPhase::Finished, "https://www.geocaching.com/");
  }).join();
  EXPECT_EQ(events("gc-browser-tabs-changed").size(), 1u);
}

TEST_F(BrowserTest, OrdinaryTitles) {
  show();
  app.clear_events();
  views().fire_title("gc-browser-tab-1", "  Geocaching Start  ");
  EXPECT_EQ(tab(1).title, "Geocaching Start");
  EXPECT_EQ(events("gc-browser-tabs-changed").size(), 1u);
  views().fire_title("gc-browser-tab-1", "Geocaching Start");  // unchanged: no event
  views().fire_title("gc-browser-tab-1", "   ");
  views().fire_title("gc-browser-tab-1", "__TRVN_SOMETHING__:x");
  EXPECT_EQ(tab(1).title, "Geocaching Start");
  EXPECT_EQ(events("gc-browser-tabs-changed").size(), 1u);
}

TEST_F(BrowserTest, AFailedLoadShowsThePageThatTheSiteCannotBeReached) {
  show();
  const std::string label = "gc-browser-tab-1";
  const std::string url = "http://www.gc.test/play/search?q=<b>&x=\"1\"";
  views().fire_page_load(label, PageLoadPhase::Started, url);
  std::string page = views().fire_load_failed(label, url, "Could not connect: <Connection refused>");
  EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
  EXPECT_NE(page.find("<title>www.gc.test – nicht erreichbar</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Die Website www.gc.test ist nicht erreichbar.</h1><p>Bitte die Internetverbindung "
                      "prüfen.</p>"),
            std::string::npos);
  // The address and the reason are text, never markup of the page.
  EXPECT_NE(page.find("search?q=&lt;b&gt;&amp;x=&quot;1&quot;"), std::string::npos);
  EXPECT_NE(page.find("Could not connect: &lt;Connection refused&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<Connection"), std::string::npos);
  // The site jobs end on the recorded failure.
  EXPECT_EQ(unreachable_site_text(tab(1)),
            "Die Website www.gc.test ist nicht erreichbar. Bitte die Internetverbindung prüfen. (Could not "
            "connect: <Connection refused>)");

  {
    auto& s = *app.states().find<app::AppState>();
    std::lock_guard lock(s.mutex);
    s.record.config.language = "en";
  }
  page = views().fire_load_failed(label, url, "refused");
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("<h1>The website www.gc.test cannot be reached.</h1><p>Please check the internet "
                      "connection.</p>"),
            std::string::npos);
  EXPECT_EQ(unreachable_site_text(tab(1)),
            "The website www.gc.test cannot be reached. Please check the internet connection. (refused)");
  // A page that is no parsable address names the text as given.
  EXPECT_NE(unreachable_page_html("not a url", "x", "de").find("Die Website not a url ist"),
            std::string::npos);
}

}  // namespace
}  // namespace trevanto::browser
