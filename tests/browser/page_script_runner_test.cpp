// The page-script runner against fake tab web views: the page side is played by the test, which reads
// the request id from the evaluated script and answers through the tab's titles.
#include "browser/page_script_runner.h"

#include <gtest/gtest.h>

#include <future>

#include "browser/browser_channel_harness.h"

namespace trevanto::browser {
namespace {

constexpr const char* kCachePage = "https://www.geocaching.com/geocache/GC12AB";

class PageScriptRunner : public ::testing::Test {
 protected:
  std::future<ScriptOutcome> start(std::uint64_t tab_id, std::string body, std::uint64_t timeout_ms = 5000) {
    return std::async(std::launch::async, [this, tab_id, body = std::move(body), timeout_ms] {
      return run_page_script(h.app, tab_label(tab_id), body, timeout_ms);
    });
  }
  static std::string failure(const ScriptOutcome& outcome) {
    auto* f = std::get_if<ScriptFailure>(&outcome);
    return f ? f->text : "(a value)";
  }
  std::size_t pending_count() {
    std::lock_guard lock(h.browser->pending_script_results_mutex);
    return h.browser->pending_script_results.size();
  }

  testing::BrowserChannelHarness h;
};

TEST_F(PageScriptRunner, AnswersAndErrorsOfTheBody) {
  auto tab = h.add_tab(kCachePage);
  struct Case {
    std::string payload;
    std::optional<Json> value;
    std::string error;
  };
  const Case cases[] = {
      {R"({"ok":true,"value":{"a":[1,"ä"]}})", Json::parse(R"({"a":[1,"ä"]})"), ""},
      {R"({"ok":true,"value":null})", Json(nullptr), ""},
      {R"({"ok":true})", Json(nullptr), ""},
      {R"({"ok":false,"error":"x is not defined"})", std::nullopt, "Browser-Skriptfehler: x is not defined"},
  };
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto run = start(tab, "return 1;");
    h.answer(tab, c.payload, n++);
    auto outcome = run.get();
    if (c.value) {
      ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << failure(outcome);
      EXPECT_EQ(std::get<Json>(outcome), *c.value);
    } else {
      EXPECT_EQ(failure(outcome), c.error);
    }
  }
  EXPECT_EQ(pending_count(), 0u);
}

TEST_F(PageScriptRunner, RequestIdsCountUpAcrossTabs) {
  auto a = h.add_tab(kCachePage);
  auto b = h.add_tab("https://evil.test/");
  std::uint64_t first = peek_next_script_request_id();
  auto run_a = start(a, "return 1;");
  EXPECT_EQ(h.request_id(a), first);
  auto run_b = start(b, "return 2;");
  EXPECT_EQ(h.request_id(b), first + 1);
  h.answer(b, R"({"ok":true,"value":2})");
  h.answer(a, R"({"ok":true,"value":1})");
  EXPECT_EQ(std::get<Json>(run_a.get()), Json(1));
  EXPECT_EQ(std::get<Json>(run_b.get()), Json(2));
  EXPECT_EQ(peek_next_script_request_id(), first + 2);
}

TEST_F(PageScriptRunner, AForgedChunkFromAnotherTabIsIgnored) {
  auto tab = h.add_tab(kCachePage);
  auto evil = h.add_tab("https://evil.test/");
  auto run = start(tab, "return 'echt';");
  auto id = h.request_id(tab);
  for (const auto& title : h.chunk_titles(id, R"({"ok":true,"value":"gefälscht"})")) h.title(evil, title);
  auto titles = h.chunk_titles(id, R"({"ok":true,"value":"echt"})");
  h.title(tab, titles[0]);
  EXPECT_EQ(std::get<Json>(run.get()), Json("echt"));
}

TEST_F(PageScriptRunner, AnswerInManyChunks) {
  auto tab = h.add_tab(kCachePage);
  auto run = start(tab, "return big;");
  auto id = h.request_id(tab);
  std::string big(5000, 'x');
  auto titles = h.chunk_titles(id, R"({"ok":true,"value":")" + big + "\"}");
  ASSERT_GT(titles.size(), 6u);
  std::reverse(titles.begin(), titles.end());
  for (const auto& title : titles) h.title(tab, title);
  EXPECT_EQ(std::get<Json>(run.get()), Json(big));
}

TEST_F(PageScriptRunner, TimeOutAndLateChunks) {
  auto tab = h.add_tab(kCachePage);
  auto started = std::chrono::steady_clock::now();
  auto run = start(tab, "await new Promise(() => {});", 3000);
  auto id = h.request_id(tab);
  EXPECT_EQ(failure(run.get()), "Zeitüberschreitung beim Warten auf Browser-Antwort (3000 ms).");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
  EXPECT_EQ(pending_count(), 0u);
  for (const auto& title : h.chunk_titles(id, R"({"ok":true})")) h.title(tab, title);
  EXPECT_EQ(pending_count(), 0u);
  EXPECT_EQ(h.tab(tab).title, "Webbrowser");
}

TEST_F(PageScriptRunner, FailuresBeforeAnyAnswer) {
  EXPECT_EQ(failure(run_script_in_active_tab(h.app, "return 1;", 100)), std::string(kNoTabOpen));
  EXPECT_EQ(failure(run_page_script(h.app, "gc-browser-tab-9", "return 1;", 100)),
            "Aktiver Browser-Tab wurde nicht gefunden.");
  auto tab = h.add_tab(kCachePage);
  h.app.views.fail_op["eval:" + tab_label(tab)] = "Web-Ansicht weg";
  EXPECT_EQ(failure(run_script_in_active_tab(h.app, "return 1;", 100)),
            "JavaScript-Ausführung fehlgeschlagen: Web-Ansicht weg");
  EXPECT_EQ(pending_count(), 0u);
  h.app.with_window = false;
  EXPECT_EQ(failure(run_script_in_active_tab(h.app, "return 1;", 100)),
            "Aktiver Browser-Tab wurde nicht gefunden.");
}

TEST_F(PageScriptRunner, AClosedChannelEndsTheWaitAtOnce) {
  auto tab = h.add_tab(kCachePage);
  auto started = std::chrono::steady_clock::now();
  auto run = start(tab, "return 1;", 20000);
  remove_pending_script_result(*h.browser, h.request_id(tab));
  EXPECT_EQ(failure(run.get()), "Zeitüberschreitung beim Warten auf Browser-Antwort (20000 ms).");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace trevanto::browser
