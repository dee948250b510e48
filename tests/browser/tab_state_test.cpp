// Addresses, GC codes and tab titles as the browser derives them, and the tabs-changed payload.
#include "browser/tab_state.h"

#include <gtest/gtest.h>

#include "browser/url.h"
#include "sites/site_addresses.h"

namespace trevanto::browser {
namespace {

TEST(Url, NormalisedTextForms) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"https://www.geocaching.com", "https://www.geocaching.com/"},
      {"  HTTPS://WWW.Geocaching.COM/geocache/GC12ABC_name  ",
       "https://www.geocaching.com/geocache/GC12ABC_name"},
      {"http://gc.test:80/a/./b/../c?x=1 2#frag", "http://gc.test/a/c?x=1%202#frag"},
      {"https://host:8443/", "https://host:8443/"},
      {"http://127.0.0.1:9/p", "http://127.0.0.1:9/p"},
      {"https://host/ä", "https://host/%C3%A4"},
      {"http:\\\\host\\x", "http://host/x"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"ftp://files.example.org/a", "ftp://files.example.org/a"},
      {"https://user:pw@host/", "https://user:pw@host/"},
  };
  for (const auto& c : cases) {
    auto url = try_parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->text(), c.out) << c.in;
  }
}

TEST(Url, RefusedTexts) {
  struct Case {
    const char* in;
    const char* message;
  };
  const Case cases[] = {
      {"www.geocaching.com", "relative URL without a base"}, {"", "relative URL without a base"},
      {"/relative/path", "relative URL without a base"},     {"https://", "empty host"},
      {"https://host:99999/", "invalid port number"},        {"https://host:8x/", "invalid port number"},
      {"https://ho st/", "invalid domain character"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_url(c.in);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.in;
    EXPECT_EQ(std::get<std::string>(parsed), c.message) << c.in;
  }
}

TEST(TabState, GcCodeFromText) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"gc12", "GC12"},
      {"https://www.geocaching.com/geocache/GC1A2B3_some-name", "GC1A2B3"},
      {"/geocache/gc12ab.html", "GC12AB"},
      {"GC12345678", "GC12345678"},   // a run of 10 bytes is taken whole
      {"GC123456789", std::nullopt},  // 11 bytes
      {"xGC1234", std::nullopt},      // no word start
      {"GC1", std::nullopt},
      {"GC1 x", std::nullopt},  // GC and one digit
      {"aGC1234 GC5678", "GC5678"},
      {"GC12\xC3\xA4", "GC12"},  // a non-ASCII byte ends the run
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gc_code_from_text(c.text), c.code) << c.text;
}

TEST(TabState, TitleFromUrl) {
  EXPECT_EQ(tab_title_from_url("https://www.geocaching.com/play"), "geocaching.com");
  EXPECT_EQ(tab_title_from_url("https://project-gc.com/"), "project-gc.com");
  EXPECT_EQ(tab_title_from_url("not an address"), "Webbrowser");
  EXPECT_EQ(tab_title_from_url("mailto:a@b.c"), "Webbrowser");
  EXPECT_EQ(tab_title_from_url("http://www./"), "Webbrowser");
}

TEST(TabState, ProjectGcHosts) {
  sites::SiteAddresses sites;
  auto on = [&](const char* text) { return is_project_gc_url(*try_parse_url(text), sites); };
  EXPECT_TRUE(on("https://project-gc.com/Tools/VirtualGPS"));
  EXPECT_TRUE(on("https://WWW.Project-GC.com/"));
  EXPECT_FALSE(on("https://notproject-gc.com/"));
  EXPECT_FALSE(on("https://project-gc.com.evil.test/"));
  EXPECT_FALSE(on("mailto:x@project-gc.com"));
}

TEST(TabState, PayloadKeysAndNulls) {
  app::BrowserTab tab;
  tab.id = 3;
  tab.label = tab_label(3);
  tab.url = "https://www.geocaching.com/";
  tab.title = "geocaching.com";
  tab.loading = false;
  EXPECT_EQ(dump_json(tabs_payload({tab})),
            R"([{"id":3,"url":"https://www.geocaching.com/","title":"geocaching.com","loading":false,)"
            R"("hasGpxDownload":false,"quickAddKind":null,"gcCode":null}])");
  EXPECT_EQ(tab.label, "gc-browser-tab-3");
}

}  // namespace
}  // namespace trevanto::browser
