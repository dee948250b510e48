// The Project-GC page scripts as texts: parameters as JSON literals, one pass of substitution, the controls
// and messages they use. Their behaviour in a page is shown against the fixture site in the real window.
#include "sites/pgc/pgc_scripts.h"

#include <gtest/gtest.h>

#include <regex>

namespace trevanto::sites::pgc {
namespace {

// Plain substring search, so the expected parts must match the script text exactly, blanks and
// quotes included.
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(PgcScripts, ParametersAreJsonLiterals) {
  // The mixed-case domain must come out in lower case in the script.
  const std::string helpers = helper_block("Geocaching.COM");
  EXPECT_TRUE(has(helpers, R"(var GC_DOMAIN = "geocaching.com";)"));
  // The list name holds quotes, a backslash and a placeholder's name. Quotes and backslash must be
  // escaped, and __HELPERS__ must stay as typed; a second pass of substitution would paste the
  // helper code into the string.
  const std::string create =
      build_pgc_create_script(helpers, "a \"quoted\" \\ name __HELPERS__ </script>", "GC1,GC2");
  EXPECT_TRUE(has(create, R"(var LIST_NAME = "a \"quoted\" \\ name __HELPERS__ </script>";)"));
  EXPECT_TRUE(has(create, R"(var CODES_CSV = "GC1,GC2";)"));
  const std::string add = build_pgc_add_script(helpers, 2, "GC3");
  EXPECT_TRUE(has(add, "var CHUNK_IDX = 2;"));
  EXPECT_TRUE(has(add, R"(var CODES_CSV = "GC3";)"));
  // Each script must return at once inside a frame and store its run id on the window.
  for (const auto& script : {build_pgc_home_script(helpers), create, add, build_pgc_build_script(helpers)}) {
    EXPECT_TRUE(script.starts_with("(function () {"));
    EXPECT_TRUE(has(script, "if (window.top !== window) return;"));
    EXPECT_TRUE(has(script, "window.__trvnPgcRunId = runId;"));
    // No placeholder is left, and a placeholder inside a value is not expanded.
    std::string rest =
        std::regex_replace(script, std::regex("__TRVN_PGC__|__trvn\\w+|__HELPERS__ </script>"), "");
    // The first two patterns remove names the scripts use themselves. The third matches only the
    // end of the list name given above, so any other capital name between double underscores is a
    // placeholder that was not filled.
    EXPECT_FALSE(std::regex_search(rest, std::regex("__[A-Z_]+__"))) << script.substr(0, 200);
  }
}

TEST(PgcScripts, EachScriptWorksItsControlsAndReportsItsMessages) {
  const std::string helpers = helper_block("geocaching.com");
  struct Case {
    std::string script;
    std::vector<std::string_view> parts;
  };
  // The parts fix waiting times, control ids and German messages letter by letter, so a change to
  // one of them in a script needs the same change here. One part spans a line break with its
  // indentation, so even re-indenting the create script fails this test.
  const Case cases[] = {
      {build_pgc_home_script(helpers),
       {"whenPageFullyLoaded(runId, 500, true", "\"/User/VirtualGPS\"", "}, 5000,",
        "sendPgc(\"clicked_vgps\")", "sendPgc(\"not_logged_in\")", "\"/user/virtualgps\""}},
      {build_pgc_create_script(helpers, "L", "GC1"),
       {"whenPageFullyLoaded(runId, 600, true", "\"vgps-menu-new-list\"); }, 12000,",
        "sendPgc(\"creating_list\")", "later(runId, 180,", "\"vgps-create-name\"", "\"vgps-create-gccodes\"",
        "\"vgps-create-submit\"", ">= 900", "}, 15000,",
        "later(runId, 200, function () {\n              sendPgc(\"submitted_create\");",
        "Formular für neue Virtual-GPS-Liste (#vgps-create-name / #vgps-create-gccodes) nicht gefunden.",
        "Link für neue Liste (#vgps-menu-new-list) nicht gefunden. Bitte prüfen, ob du bei Project-GC "
        "eingeloggt bist."}},
      {build_pgc_add_script(helpers, 1, "GC1"),
       {"whenPageFullyLoaded(runId, 600, true", "span.vgps-footer-add i.bi.bi-plus-lg",
        "\"vgps-add-gccodes\"", "\"vgps-add-submit\"", "sendPgc(\"submitted_add\", String(CHUNK_IDX))",
        "Eingabefeld zum Hinzufügen (#vgps-add-gccodes / #vgps-add-submit) nicht gefunden.",
        "Schaltfläche zum Hinzufügen (i.bi.bi-plus-lg) nicht gefunden."}},
      {build_pgc_build_script(helpers),
       {"whenPageFullyLoaded(runId, 2000, true", "\"vgps-menu-build-gpx\"", "}, 10000,",
        "sendPgc(\"opened_build_gpx\")", "sendPgc(\"opened_build_gpx\", \"not_found\")",
        "var isBuild = true;"}},
  };
  for (const auto& c : cases)
    for (auto part : c.parts) EXPECT_TRUE(has(c.script, part)) << part;
  // The home script only leads to the list page, so it must not report anything as submitted.
  EXPECT_FALSE(has(build_pgc_home_script(helpers), "submitted_"));
  // Cancelling raises the run id, so a script that kept the old id no longer matches the window's.
  // With no id set, Number gives NaN, `|| 0` makes it 0 and the result is 1; an id of 4 becomes 5.
  EXPECT_EQ(
      pgc_cancel_script(),
      "(function () { try { window.__trvnPgcRunId = (Number(window.__trvnPgcRunId) || 0) + 1; } catch (e) "
      "{} })();");
}

}  // namespace
}  // namespace trevanto::sites::pgc
