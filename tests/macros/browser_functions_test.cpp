// The browser script functions against a recording bridge: permission and presence checks, argument
// passing, and the conversion of every answer into script values.
#include <gtest/gtest.h>

#include <memory>

#include "db/cache_db_harness.h"
#include "macros/macro_run.h"

namespace trevanto::macros {
namespace {

using app::BrowserDone;
using app::BrowserFailure;
using app::BrowserResult;

class RecordingBridge : public app::MacroBrowserBridge {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> fail;  // every operation answers this failure when set
  Json eval_answer = nullptr;
  std::vector<app::MacroBrowserTab> tab_list;
  std::vector<std::string> sent_codes;
  std::optional<std::string> sent_list_name;

  const std::string& default_list_name() const override { return list_name_; }

  template <typename T>
  BrowserResult<T> answer(std::string call, T value) {
    calls.push_back(std::move(call));
    if (fail) return BrowserFailure{*fail};
    return value;
  }

  BrowserResult<std::uint64_t> open(const std::string& url) override {
    return answer("open " + url, std::uint64_t{7});
  }
  BrowserResult<std::uint64_t> new_tab(const std::string& url) override {
    return answer("new_tab " + url, std::uint64_t{8});
  }
  BrowserResult<BrowserDone> show() override { return answer("show", BrowserDone{}); }
  BrowserResult<std::string> url() override { return answer("url", std::string("https://x.test/")); }
  BrowserResult<std::string> title() override { return answer("title", std::string("Titel")); }
  BrowserResult<std::vector<app::MacroBrowserTab>> tabs() override { return answer("tabs", tab_list); }
  BrowserResult<BrowserDone> select_tab(std::uint64_t id) override {
    return answer("select_tab " + std::to_string(id), BrowserDone{});
  }
  BrowserResult<BrowserDone> close_tab(std::uint64_t id) override {
    return answer("close_tab " + std::to_string(id), BrowserDone{});
  }
  BrowserResult<BrowserDone> reload() override { return answer("reload", BrowserDone{}); }
  BrowserResult<BrowserDone> back() override { return answer("back", BrowserDone{}); }
  BrowserResult<BrowserDone> forward() override { return answer("forward", BrowserDone{}); }
  BrowserResult<BrowserDone> send_to_project_gc(const std::vector<std::string>& codes,
                                                const std::optional<std::string>& list_name) override {
    sent_codes = codes;
    sent_list_name = list_name;
    return answer("send_to_project_gc", BrowserDone{});
  }
  BrowserResult<bool> wait_load(std::uint64_t timeout_ms) override {
    return answer("wait_load " + std::to_string(timeout_ms), true);
  }
  BrowserResult<bool> wait_selector(const std::string& selector, std::uint64_t timeout_ms) override {
    return answer("wait_selector " + selector + " " + std::to_string(timeout_ms), false);
  }
  BrowserResult<std::string> text(const std::optional<std::string>& selector) override {
    return answer("text " + selector.value_or("(none)"), std::string("Text"));
  }
  BrowserResult<std::vector<std::string>> texts(const std::string& selector) override {
    return answer("texts " + selector, std::vector<std::string>{"a", "", "c"});
  }
  BrowserResult<std::string> html(const std::optional<std::string>& selector) override {
    return answer("html " + selector.value_or("(none)"), std::string("<p>"));
  }
  BrowserResult<std::string> attr(const std::string& selector, const std::string& name) override {
    return answer("attr " + selector + " " + name, std::string("v"));
  }
  BrowserResult<bool> click(const std::string& selector) override {
    return answer("click " + selector, true);
  }
  BrowserResult<bool> fill(const std::string& selector, const std::string& value) override {
    return answer("fill " + selector + " " + value, false);
  }
  BrowserResult<Json> eval(const std::string& code) override { return answer("eval " + code, eval_answer); }

 private:
  std::string list_name_ = "TRVN_Test";
};

class BrowserFunctions : public ::testing::Test {
 protected:
  MacroRunResult run(const std::string& code, bool allow = true) {
    MacroRunInputs inputs;
    inputs.code = code;
    inputs.allow_browser_control = allow;
    MacroRunEnvironment env;
    env.db_path = harness.db_path;
    env.browser = bridge;
    return execute_macro(inputs, env);
  }
  std::string line(const std::string& code, bool allow = true) {
    auto result = run(code, allow);
    EXPECT_TRUE(result.success) << code << ": " << result.error.value_or("");
    return result.output.size() == 1 ? result.output[0]
                                     : "<" + std::to_string(result.output.size()) + " lines>";
  }
  std::string error(const std::string& code, bool allow = true) {
    auto result = run(code, allow);
    EXPECT_FALSE(result.success) << code;
    return result.error.value_or("");
  }

  testing::CacheDbHarness harness;
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
};

TEST_F(BrowserFunctions, PrivilegedFunctionsNeedPermissionSafeOnesDoNot) {
  EXPECT_EQ(error("browser_text()", false),
            "browser_text() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.");
  // The check is made at the call, whatever name the function is reached by.
  EXPECT_EQ(error("_ENV['browser_' .. 'eval']('1')", false),
            "browser_eval() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.");
  EXPECT_EQ(
      error("local f = browser_wait_load f()", false),
      "browser_wait_load() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.");
  EXPECT_TRUE(bridge->calls.empty());
  EXPECT_EQ(line("print(browser_url())", false), "https://x.test/");
  EXPECT_EQ(bridge->calls, std::vector<std::string>{"url"});
}

TEST_F(BrowserFunctions, ArgumentsReachTheBridge) {
  struct Case {
    const char* code;
    const char* call;
  };
  const Case cases[] = {
      {"browser_wait_load()", "wait_load 15000"},
      {"browser_wait_load(0)", "wait_load 200"},
      {"browser_wait_load(-5)", "wait_load 200"},
      {"browser_wait_load(120000)", "wait_load 120000"},
      {"browser_wait_selector('#x')", "wait_selector #x 10000"},
      {"browser_wait_selector('#x', 50)", "wait_selector #x 200"},
      {"browser_text()", "text (none)"},
      {"browser_text('  h1 ')", "text   h1 "},
      {"browser_html()", "html (none)"},
      {"browser_attr('a', 'href')", "attr a href"},
      {"browser_fill('#q', 'wert')", "fill #q wert"},
      {"browser_select_tab(3)", "select_tab 3"},
      {"browser_close_tab(0)", "close_tab 0"},
      {"browser_open(' https://a.test ')", "open  https://a.test "},
      {"browser_eval('1 + 1')", "eval 1 + 1"},
  };
  for (const Case& c : cases) {
    bridge->calls.clear();
    auto result = run(c.code);
    EXPECT_TRUE(result.success) << c.code << ": " << result.error.value_or("");
    EXPECT_EQ(bridge->calls, std::vector<std::string>{c.call}) << c.code;
  }
}

TEST_F(BrowserFunctions, AnswersBecomeScriptValues) {
  EXPECT_EQ(line("local id = browser_open('https://a.test') print(math.type(id), id)"), "integer\t7");
  EXPECT_EQ(line("print(browser_new_tab('https://a.test'))"), "8");
  EXPECT_EQ(line("print(browser_show() == nil, browser_back() == nil)"), "true\ttrue");
  EXPECT_EQ(line("local t = browser_texts('li') print(#t, t[1], t[2] == '', t[3])"), "3\ta\ttrue\tc");
  EXPECT_EQ(line("print(browser_click('a'), browser_fill('a', 'b'), browser_wait_selector('x'))"),
            "true\tfalse\tfalse");
  bridge->tab_list = {{1, "https://a.test/", "A", std::nullopt, true},
                      {4, "https://b.test/GC12AB", "B", "GC12AB", false}};
  EXPECT_EQ(line("local t = browser_tabs() local a, b = t[1], t[2] "
                 "print(#t, a.id, a.gc_code == '', a.loading, a.title, a.url, b.id, b.gc_code, b.loading)"),
            "2\t1\ttrue\ttrue\tA\thttps://a.test/\t4\tGC12AB\tfalse");
}

TEST_F(BrowserFunctions, EvalAnswersThroughJsonValues) {
  struct Case {
    Json answer;
    const char* code;
    const char* printed;
  };
  const Case cases[] = {
      {Json::parse(R"({"a":1,"b":[true,"x"]})"), "local v = browser_eval('x') print(v.a, v.b[1], v.b[2])",
       "1\ttrue\tx"},
      {Json(3), "local v = browser_eval('x') print(math.type(v), v)", "integer\t3"},
      {Json(1.5), "local v = browser_eval('x') print(math.type(v), v)", "float\t1.5"},
      {Json(nullptr), "print(browser_eval('x') == nil)", "true"},
      {Json("t"), "print(browser_eval('x'))", "t"},
  };
  for (const Case& c : cases) {
    bridge->eval_answer = c.answer;
    EXPECT_EQ(line(c.code), c.printed) << c.answer.dump();
  }
}

TEST_F(BrowserFunctions, FailuresAndTabIds) {
  EXPECT_EQ(error("browser_select_tab(-1)"), "Ungültige Tab-ID.");
  EXPECT_EQ(error("browser_close_tab(-3)"), "Ungültige Tab-ID.");
  EXPECT_TRUE(bridge->calls.empty());
  bridge->fail = "Kein Browser-Tab geöffnet. Bitte zuerst browser_open(url) aufrufen.";
  EXPECT_EQ(error("browser_wait_load()"), *bridge->fail);
  bridge->fail = "Zeitüberschreitung beim Warten auf Browser-Antwort (15000 ms).";
  EXPECT_EQ(error("browser_text('x')"), *bridge->fail);
  // A script can catch the bridge's failure like any other error.
  EXPECT_EQ(line("local ok, e = pcall(browser_url) print(ok, e)"),
            "false\tZeitüberschreitung beim Warten auf Browser-Antwort (15000 ms).");
}

TEST_F(BrowserFunctions, ProjectGcCodesFromStringsAndMaps) {
  ASSERT_TRUE(run("send_to_project_gc({'GC12345', {gc_code = 'GC2ABCD'}, 42, '   ', {name = 'x'}, ' GC9 '})")
                  .success);
  EXPECT_EQ(bridge->sent_codes, (std::vector<std::string>{"GC12345", "GC2ABCD", " GC9 "}));
  EXPECT_EQ(bridge->sent_list_name, std::nullopt);
  ASSERT_TRUE(run("send_to_project_gc({}, 'Liste')").success);
  EXPECT_TRUE(bridge->sent_codes.empty());
  EXPECT_EQ(bridge->sent_list_name, "Liste");
}

TEST_F(BrowserFunctions, ARunWithoutBridgeReportsTheBrowserUnavailable) {
  bridge.reset();
  MacroRunInputs inputs;
  inputs.code = "browser_url()";
  MacroRunEnvironment env;
  env.db_path = harness.db_path;
  auto result = execute_macro(inputs, env);
  EXPECT_EQ(result.error.value_or(""), "Der interne Webbrowser ist in dieser Umgebung nicht verfügbar.");
}

}  // namespace
}  // namespace trevanto::macros
