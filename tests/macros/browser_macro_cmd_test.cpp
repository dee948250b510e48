// Browser script functions through the real trevanto-cmd, which has a bridge but no main window.
#include <gtest/gtest.h>

#include "support/cmd_session.h"

namespace trevanto::testing {
namespace {

using nlohmann::json;

json run_args(const std::string& code, bool allow) {
  return {{"code", code},
          {"dryRun", false},
          {"filteredGcCodes", json::array()},
          {"selectedGcCodes", json::array()},
          {"allowBrowserControl", allow}};
}

TEST(BrowserMacroCmd, AnswersAsWithoutAMainWindow) {
  CmdSession s;
  ASSERT_TRUE(s.call("create_database", {{"name", "Tour"}}).ok);
  struct Case {
    const char* code;
    bool allow;
    const char* output;  // the printed line, or nullptr when the run fails with `error`
    const char* error;
  };
  const Case cases[] = {
      {"print(browser_url() == '', browser_title() == '', #browser_tabs())", false, "true\ttrue\t0", ""},
      {"browser_reload() browser_back() browser_forward() browser_select_tab(4) browser_close_tab(4) "
       "print('ok')",
       false, "ok", ""},
      {"browser_open('https://www.geocaching.com/')", false, nullptr, "Hauptfenster nicht gefunden."},
      {"browser_open('ftp://x.test/')", false, nullptr, "Es werden nur http- und https-URLs unterstützt."},
      {"browser_select_tab(-1)", false, nullptr, "Ungültige Tab-ID."},
      {"browser_text()", false, nullptr,
       "browser_text() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen."},
      {"browser_text()", true, nullptr,
       "Kein Browser-Tab geöffnet. Bitte zuerst browser_open(url) aufrufen."},
      {"browser_wait_load(0)", true, nullptr,
       "Kein Browser-Tab geöffnet. Bitte zuerst browser_open(url) aufrufen."},
      {"print(browser_wait_selector('#x', 0), browser_eval('  '))", true, "false\tnil", ""},
  };
  for (const Case& c : cases) {
    auto run = s.call("run_macro", run_args(c.code, c.allow));
    ASSERT_TRUE(run.ok) << run.error();
    if (c.output) {
      EXPECT_EQ(run.value["success"], true) << c.code << ": " << run.value.dump();
      EXPECT_EQ(run.value["output"], json::array({c.output})) << c.code;
    } else {
      EXPECT_EQ(run.value["success"], false) << c.code;
      EXPECT_EQ(run.value["error"], c.error) << c.code;
    }
  }
}

}  // namespace
}  // namespace trevanto::testing
