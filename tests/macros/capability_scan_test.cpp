#include "macros/capability_scan.h"

#include <gtest/gtest.h>

#include "db/cache_db_harness.h"

namespace trevanto::macros {
namespace {

using Names = std::vector<std::string>;

TEST(CapabilityScan, LuaLexicalRules) {
  struct Case {
    const char* code;
    Names safe;
    Names privileged;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"browser_open('a')\nbrowser_text()\nbrowser_text()\nbrowser_open('b')",
       {"browser_open"},
       {"browser_text"}},
      {"browser_text() browser_click() browser_text()", {}, {"browser_text", "browser_click"}},
      {"local s = 'browser_open(1)'\nlocal t = \"browser_eval()\"", {}, {}},
      {"-- browser_open()\nbrowser_url()", {"browser_url"}, {}},
      {"--[[ browser_open() ]] browser_url()", {"browser_url"}, {}},
      {"--[==[ ]] browser_open() ]==] browser_tabs()", {"browser_tabs"}, {}},
      {"local s = [[ browser_open() ]] browser_show()", {"browser_show"}, {}},
      {"local s = [=[ ]] browser_open() ]=] browser_back()", {"browser_back"}, {}},
      {"local s = \"a \\\" browser_open() \" browser_forward()", {"browser_forward"}, {}},
      {"local s = 'it\\'s browser_open()' browser_reload()", {"browser_reload"}, {}},
      {"browser_eval \t ('x')", {}, {"browser_eval"}},
      {"browser_eval\n('x')", {}, {}},
      {"browser_open 'https://x'", {"browser_open"}, {}},
      {"browser_open\"https://x\"", {"browser_open"}, {}},
      {"send_to_project_gc{'GC1'}", {"send_to_project_gc"}, {}},
      {"browser_text[[body]]", {}, {"browser_text"}},
      {"browser_text[=[body]=]", {}, {"browser_text"}},
      {"local f = browser_open\nf('x')", {}, {}},
      {"browser_text_x() xbrowser_open() browser_textsx()", {}, {}},
      {"1browser_url()", {"browser_url"}, {}},
      {"tab:browser_close_tab(1)", {"browser_close_tab"}, {}},
      {"`browser_open()`", {"browser_open"}, {}},
      {"/* browser_open() */", {"browser_open"}, {}},
      {"local s = 'offen browser_open()", {}, {}},
      {"--[[ offen browser_open()", {}, {}},
      {"send_to_project_gc({'GC1'})", {"send_to_project_gc"}, {}},
      {"t[browser_open('x')] = 1", {"browser_open"}, {}},
  };
  for (const Case& c : cases) {
    auto found = scan_browser_calls(c.code);
    EXPECT_EQ(found.safe_calls, c.safe) << c.code;
    EXPECT_EQ(found.privileged_calls, c.privileged) << c.code;
  }
}

TEST(CapabilityScan, CommandAnswersFourKeysInOrder) {
  testing::CacheDbHarness harness(false);
  auto answer = harness.ok("inspect_macro_capabilities", {{"code", "send_to_project_gc({'GC1'})"}});
  EXPECT_EQ(
      answer.dump(),
      R"({"usesSafeBrowser":true,"usesPrivilegedBrowser":false,"safeBrowserCalls":["send_to_project_gc"],)"
      R"("privilegedBrowserCalls":[]})");
  EXPECT_FALSE(harness.call("inspect_macro_capabilities", nlohmann::json::object()).ok);
}

}  // namespace
}  // namespace trevanto::macros
