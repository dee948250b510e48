// The macro browser bridge against fake tab web views: reads, waits, page scripts and tab operations.
#include "browser/macro_browser_bridge.h"

#include <gtest/gtest.h>

#include <future>

#include "browser/browser_channel_harness.h"
#include "browser/page_script_runner.h"

namespace trevanto::browser {
namespace {

using app::BrowserFailure;
using Clock = std::chrono::steady_clock;

constexpr const char* kCachePage = "https://www.geocaching.com/geocache/GC12AB";

// Fixture with a bridge on top of fake web views. Page operations block until the page answers, so
// the tests run them on a second thread and play the page themselves through the harness.
class MacroBridge : public ::testing::Test {
 protected:
  // Gives the failure text, or a fixed text when the result holds a value, so an unexpected
  // success shows up in the comparison instead of throwing.
  template <typename T>
  static std::string failure(const app::BrowserResult<T>& result) {
    auto* f = std::get_if<BrowserFailure>(&result);
    return f ? f->text : "(a value)";
  }
  // The body of the n-th script evaluated in the tab.
  std::string script(std::uint64_t tab, std::size_t n) {
    // The id itself is not used. The call comes first because the index below does no bounds check
    // of its own.
    h.request_id(tab, n);
    return h.app.views.view(tab_label(tab))->scripts[n];
  }

  // Must be declared before the bridge, which is built from its app.
  testing::BrowserChannelHarness h;
  BrowserMacroBridge bridge{h.app, "TRVN_Test"};
};

TEST_F(MacroBridge, ReadsWithoutAndWithTabs) {
  // Without a tab these reads give empty values and no failure, unlike the page operations.
  EXPECT_EQ(std::get<std::string>(bridge.url()), "");
  EXPECT_EQ(std::get<std::string>(bridge.title()), "");
  EXPECT_TRUE(std::get<std::vector<app::MacroBrowserTab>>(bridge.tabs()).empty());
  auto a = h.add_tab(kCachePage);
  auto b = h.add_tab("https://evil.test/");
  {
    // The fields are set directly, as no real page reports them. The block gives the mutex back
    // before the bridge reads the tabs.
    std::lock_guard lock(h.browser->tabs_mutex);
    h.browser->tabs.tabs[0].gc_code = "GC12AB";
    h.browser->tabs.tabs[0].title = "Ein Cache";
    h.browser->tabs.tabs[1].loading = true;
  }
  // The tab added first is still the active one, so the address and title are those of the first
  // tab.
  EXPECT_EQ(std::get<std::string>(bridge.url()), kCachePage);
  EXPECT_EQ(std::get<std::string>(bridge.title()), "Ein Cache");
  auto tabs = std::get<std::vector<app::MacroBrowserTab>>(bridge.tabs());
  // The second tab never got a title and shows the default "Webbrowser".
  EXPECT_EQ(tabs,
            (std::vector<app::MacroBrowserTab>{{a, kCachePage, "Ein Cache", "GC12AB", false},
                                               {b, "https://evil.test/", "Webbrowser", std::nullopt, true}}));
}

TEST_F(MacroBridge, WaitLoadClampsAndWatchesTheActiveTab) {
  auto started = Clock::now();
  // With no tab the wait ends in a failure, but not at once: at least 115 ms go by first.
  EXPECT_EQ(failure(bridge.wait_load(5000)), std::string(kNoTabOpen));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(115));
  auto tab = h.add_tab(kCachePage);
  started = Clock::now();
  EXPECT_TRUE(std::get<bool>(bridge.wait_load(0)));
  {
    std::lock_guard lock(h.browser->tabs_mutex);
    // A loading tab makes the next wait run into its limit, which gives false and not a failure.
    h.browser->tabs.tabs[0].loading = true;
  }
  started = Clock::now();
  EXPECT_FALSE(std::get<bool>(bridge.wait_load(0)));  // 0 waits 200 ms
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  // The load ends while the bridge waits.
  auto wait = std::async(std::launch::async, [&] { return bridge.wait_load(10000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    // The waiting thread looks at the same flag, so the change is made under the mutex.
    std::lock_guard lock(h.browser->tabs_mutex);
    h.browser->tabs.tabs[0].loading = false;
  }
  EXPECT_TRUE(std::get<bool>(wait.get()));
  (void)tab;
}

TEST_F(MacroBridge, WaitSelectorProbesUntilTheElementIsThere) {
  auto started = Clock::now();
  EXPECT_FALSE(std::get<bool>(bridge.wait_selector("#x", 0)));  // no tab: no failure, false after 200 ms
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(200));
  auto tab = h.add_tab(kCachePage);
  // The call blocks until the page has answered, so it runs on its own thread while the test
  // supplies the answers below.
  auto wait = std::async(std::launch::async, [&] { return bridge.wait_selector("a[href=\"x\"]", 10000); });
  // The selector is written into the script as a quoted string with its own quotes escaped, so it
  // cannot end the literal early.
  EXPECT_NE(script(tab, 0).find(R"(return Boolean(document.querySelector("a[href=\"x\"]"));)"),
            std::string::npos);
  // Four probes are answered in turn. A false, a script error and the number 1 all lead to another
  // probe; only the JSON value true ends the wait.
  h.answer(tab, R"({"ok":true,"value":false})", 0);
  h.answer(tab, R"({"ok":false,"error":"bad selector"})", 1);
  h.answer(tab, R"({"ok":true,"value":1})", 2);
  h.answer(tab, R"({"ok":true,"value":true})", 3);
  EXPECT_TRUE(std::get<bool>(wait.get()));
}

TEST_F(MacroBridge, PageOperationsConvertTheirAnswers) {
  auto tab = h.add_tab(kCachePage);
  // One page operation each: the call, the page's answer, a part the script must contain and the
  // converted result.
  struct Case {
    std::function<std::string()> call;  // the answer, printed
    const char* payload;
    const char* script_part;
    const char* printed;
  };
  auto text = [](const app::BrowserResult<std::string>& r) { return std::get<std::string>(r); };
  auto flag = [](const app::BrowserResult<bool>& r) {
    return std::string(std::get<bool>(r) ? "true" : "false");
  };
  // The cases fix how input and answers are converted. A blank selector reads the whole body, and
  // " h1 " is trimmed to "h1" for text, while texts passes " li" on as it is. An answer of the
  // wrong type becomes an empty value instead of a failure: 5 gives "" as text, and the string
  // "true" gives false as a flag.
  const Case cases[] = {
      {[&] { return text(bridge.text(std::string("  "))); }, R"({"ok":true,"value":"Body"})",
       "return document.body ? (document.body.innerText || '') : '';", "Body"},
      {[&] { return text(bridge.text(std::string(" h1 "))); }, R"({"ok":true,"value":5})",
       "const el = document.querySelector(\"h1\");", ""},
      {[&] { return text(bridge.html(std::nullopt)); }, R"({"ok":true,"value":"<html>"})",
       "document.documentElement.outerHTML", "<html>"},
      {[&] { return text(bridge.attr("a", "data-x")); }, R"({"ok":true,"value":""})",
       "el.getAttribute(\"data-x\")", ""},
      {[&] { return flag(bridge.click("#nichts")); }, R"({"ok":true,"value":false})",
       "el.scrollIntoView({ block: 'center', behavior: 'instant' }); el.click();", "false"},
      {[&] { return flag(bridge.fill("#q", "a\"b")); }, R"({"ok":true,"value":"true"})",
       "const value = \"a\\\"b\";", "false"},
      {[&] {
         // Each text is put in brackets so that empty entries stay visible: the number 2 in the
         // answer becomes an empty text and keeps its place, giving "[a][][c]".
         auto r = bridge.texts(" li");
         std::string out;
         for (const auto& t : std::get<std::vector<std::string>>(r)) out += "[" + t + "]";
         return out;
       },
       R"({"ok":true,"value":["a",2,"c"]})", "document.querySelectorAll(\" li\")", "[a][][c]"},
      {[&] { return std::get<Json>(bridge.eval(" 1 + 1 ")).dump(); }, R"({"ok":true,"value":2})",
       "return (0, eval)(\"1 + 1\");", "2"},
      {[&] { return std::get<Json>(bridge.eval("const s = 'await x'; s.length")).dump(); },
       R"({"ok":true,"value":null})", "const s = 'await x'; s.length", "null"},
  };
  // Every call in the table evaluates exactly one script, so n is both the script's index and the
  // number of the answer that belongs to it.
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto call = std::async(std::launch::async, c.call);
    EXPECT_NE(script(tab, n).find(c.script_part), std::string::npos) << c.script_part;
    h.answer(tab, c.payload, n++);
    EXPECT_EQ(call.get(), c.printed) << c.script_part;
  }
  // A blank eval runs nothing.
  EXPECT_EQ(std::get<Json>(bridge.eval("  \n")), Json(nullptr));
  // The count is unchanged, which shows that the blank eval above returned null without reaching
  // the page.
  EXPECT_EQ(h.app.views.view(tab_label(tab))->scripts.size(), n);
  // The runner's failures come back unchanged.
  auto call = std::async(std::launch::async, [&] { return bridge.texts(""); });
  // Here n is the index of the next script, since all earlier ones have been answered. The empty
  // selector is not stopped beforehand; the page itself reports it.
  h.answer(tab, R"({"ok":false,"error":"'' is not a valid selector"})", n);
  EXPECT_EQ(failure(call.get()), "Browser-Skriptfehler: '' is not a valid selector");
}

TEST_F(MacroBridge, PageOperationsWithoutATab) {
  // Page operations report the lack of a tab as a failure, whereas url() and wait_selector()
  // answer with a plain value.
  EXPECT_EQ(failure(bridge.text(std::nullopt)), std::string(kNoTabOpen));
  EXPECT_EQ(failure(bridge.click("a")), std::string(kNoTabOpen));
  EXPECT_EQ(failure(bridge.eval("1")), std::string(kNoTabOpen));
}

TEST_F(MacroBridge, TabOperations) {
  EXPECT_EQ(failure(bridge.open("ftp://a.test/")), "Es werden nur http- und https-URLs unterstützt.");
  // Only the start is compared, because the reason after the colon comes from the URL parser.
  EXPECT_TRUE(failure(bridge.open("kein url")).starts_with("Ungültige URL 'kein url': "))
      << failure(bridge.open("kein url"));
  auto first = bridge.open(" https://www.geocaching.com/play/search ");
  // Stops the test here on a failure, as the std::get calls below would otherwise throw.
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(first)) << failure(first);
  auto second = bridge.new_tab("https://www.geocaching.com/geocache/GC12AB");
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(second)) << failure(second);
  EXPECT_NE(std::get<std::uint64_t>(first), std::get<std::uint64_t>(second));
  // A new tab becomes the active one, so the address is that of the second tab.
  EXPECT_EQ(std::get<std::string>(bridge.url()), "https://www.geocaching.com/geocache/GC12AB");
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.select_tab(std::get<std::uint64_t>(first))));
  EXPECT_EQ(std::get<std::string>(bridge.url()), "https://www.geocaching.com/play/search");
  // An unknown tab id is no failure; the operation still reports done.
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.select_tab(99)));
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.close_tab(std::get<std::uint64_t>(second))));
  // This is the last remaining tab. Closing it reports done as well, but the tab stays open.
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.close_tab(std::get<std::uint64_t>(first))));
  EXPECT_EQ(std::get<std::vector<app::MacroBrowserTab>>(bridge.tabs()).size(), 1u);  // the last tab stays
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.back()));
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.reload()));
  // Drops the events of the tab operations above, so the list below holds nothing but the one from
  // show().
  h.app.clear_events();
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.show()));
  EXPECT_EQ(h.event_names(), std::vector<std::string>{"gc-macro-show-browser"});
}

TEST_F(MacroBridge, WithoutAMainWindow) {
  // Opening a tab needs the main window and fails without it, while reading the address and
  // reloading still succeed.
  h.app.with_window = false;
  EXPECT_EQ(failure(bridge.open("https://www.geocaching.com/")), "Hauptfenster nicht gefunden.");
  EXPECT_EQ(failure(bridge.new_tab("https://www.geocaching.com/")), "Hauptfenster nicht gefunden.");
  EXPECT_EQ(std::get<std::string>(bridge.url()), "");
  EXPECT_TRUE(std::holds_alternative<app::BrowserDone>(bridge.reload()));
}

}  // namespace
}  // namespace trevanto::browser
