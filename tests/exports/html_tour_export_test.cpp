/*
 * Checks the HTML tour list on three levels. The cleaning of descriptions and the page builder are
 * called directly and compared with exact pieces of markup, in German and in English. The export
 * command then runs against a seeded database, for the choice of language, the order of caches,
 * the file name and the error texts. Last, a page full of markup in its values is parsed by
 * xmllint and, where Chromium is installed, loaded and printed, because string comparison cannot
 * tell what a browser makes of it.
 */
#include "exports/html_tour_export.h"

#include <gtest/gtest.h>

#include <regex>

#include "db/cache_db_harness.h"
#include "exports/export_records.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The result is markup again, ready for the page: tags go, entities are decoded, white space is
// collapsed and trimmed, and what remains is escaped. A tag leaves a gap, so a<br>b becomes "a b".
// In the third case the bare > disappears, and &amp;lt; is decoded twice to < and then escaped
// once to &lt;. Text between script tags stays as harmless words, and an unclosed tag is cut off
// to the end.
TEST(HtmlTour, DescriptionCleaning) {
  const std::pair<std::string, std::string> cases[] = {
      {"<p>Hallo&nbsp;<b>Welt</b></p>", "Hallo Welt"},
      {"a<br>b", "a b"},
      {"x > y &amp;lt; z", "x y &lt; z"},
      {"&quot;q&quot; &#39;s&#39; &apos;t&apos;", "&quot;q&quot; &apos;s&apos; &apos;t&apos;"},
      {"<script>alert(1)</script><img src=x onerror=alert(2)>", "alert(1)"},
      {"open <b unclosed", "open"},
      {"  \n\t ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_tour_description(in), out) << in;
}

TEST(HtmlTour, EmptyTourPage) {
  const std::string page = build_html_tour({}, "", false);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix,
  // and a failure does not scan the page.
  EXPECT_EQ(page.rfind("<!doctype html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\" />\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
                       "<title>Tourliste — </title>\n<style>\n  * { box-sizing: border-box; }\n",
                       0),
            0u);
  EXPECT_TRUE(contains(
      page,
      "  table.wps th { background: #f8fafc; color: #475569; }\n  @media print {\n"
      "    body { background: #fff; padding: 8mm; font-size: 11px; }\n"
      "    .print-btn { display: none; }\n  }\n</style>\n</head>\n<body>\n<div class=\"wrap\">\n"
      "  <header>\n    <div>\n      <h1>Tourliste — </h1>\n"
      "      <div class=\"sub\">0 Caches · 0 Unterwegpunkte · Erstellt mit Trevanto</div>\n"
      "    </div>\n    <button class=\"print-btn\" onclick=\"window.print()\">Drucken / PDF</button>\n"
      "  </header>\n  <table class=\"overview\">\n    <thead><tr><th>GC-Code</th><th>Name</th>"
      "<th>Typ</th><th>D/T</th><th>Größe</th><th>Koordinaten (DDM)</th><th>Fav</th>"
      "<th>Status</th></tr></thead>\n    <tbody>\n    </tbody>\n  </table>\n"
      "</div>\n</body>\n</html>\n"))
      << page;
  EXPECT_EQ(page.find('\r'), std::string::npos);
  // The two pieces above leave out the middle of the style sheet; the line count notices when a
  // line is added or removed there.
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 56);
}

// The first cache fills the optional parts of a card, while the second leaves them out or gives
// them values that must not be shown.
std::vector<db::FullCacheRecord> tour_caches() {
  auto a = testing::make_cache("GCA", "Eiche & <Co>", "Traditional Cache", 48.123456, 11.5);
  a.cache.container = "Small";
  a.cache.difficulty = 2;
  a.cache.terrain = 1.5;
  a.cache.owner = "Owner";
  a.cache.found = true;
  a.cache.found_date = "2024-05-02";
  a.cache.has_corrected_coords = true;
  // A southern latitude checks the hemisphere letter and the minutes: 0.8568 * 60 = 51.408, so the
  // page shows S 33° 51.408.
  a.cache.orig_lat = -33.8568;
  a.cache.orig_lon = 151.2153;
  a.cache.personal_note = "  Zeile 1\nZeile <2>  ";
  a.cache.user_data_2 = " zwei ";
  // Of the user data only 2 and 4 may appear, trimmed and with one separator between them; 3 is
  // blank and counts as absent.
  a.cache.user_data_4 = "vier";
  a.cache.user_data_3 = "   ";
  a.cache.encoded_hints = " unter dem Stein ";
  a.cache.short_description = "<p>Hallo&nbsp;<b>Welt</b></p>";
  a.cache.favorite_points = 12;
  a.cache.url = "https://www.geocaching.com/geocache/GCA";
  // The blanks around this comment stay in the table cell, unlike those around the note, the hint
  // and the user data.
  a.waypoints.push_back(testing::make_waypoint("PKA", "GCA", "Park", "Parking Area", 48.1, 11.6, " frei "));
  a.waypoints.push_back(testing::make_waypoint("S1A", "GCA", "Stage", "Physical Stage", 48.2, 11.7));
  // At -0.5 the whole degrees are zero and carry no sign, so the W must come from the value
  // itself. The latitude 0 counts as north.
  auto b = testing::make_cache("GCB", "Zweiter", "Multi-cache", 0, -0.5);
  b.cache.has_corrected_coords = true;
  // With one original coordinate the card shows the corrected marker but no original position.
  b.cache.orig_lat = 1;
  b.cache.personal_note = "   ";
  // A link that is not a web address must not reach an href; the card falls back to the short link
  // made from the code.
  b.cache.url = "javascript:alert(document.cookie)";
  b.cache.available = false;
  return {a, b};
}

TEST(HtmlTour, CardsAndOverview) {
  const std::string page = build_html_tour(tour_caches(), "Tour & <Nacht>", false);
  const std::string expected[] = {
      "<title>Tourliste — Tour &amp; &lt;Nacht&gt;</title>",
      "<h1>Tourliste — Tour &amp; &lt;Nacht&gt;</h1>",
      "<div class=\"sub\">2 Caches · 2 Unterwegpunkte · Erstellt mit Trevanto</div>",
      "      <tr><td class=\"mono\"><a href=\"#GCA\">GCA</a></td><td>Eiche &amp; &lt;Co&gt;</td><td><span "
      "class=\"badge\" style=\"background:#10b981\">Traditional Cache</span></td><td "
      "class=\"mono\">2.0/1.5</td>"
      "<td>Small</td><td class=\"mono\">N 48° 07.407  E 011° 30.000</td><td class=\"mono\">12</td>"
      "<td>Gefunden</td></tr>\n",
      "<td class=\"mono\">–/–</td><td></td><td class=\"mono\">N 00° 00.000  W 000° 30.000</td>"
      "<td class=\"mono\">–</td><td>Deaktiviert</td></tr>\n",
      "  <article class=\"card\" id=\"GCA\">\n    <div class=\"card-head\"><div class=\"card-title\"><a "
      "href=\"https://www.geocaching.com/geocache/GCA\" target=\"_blank\" rel=\"noopener\">GCA</a> — Eiche "
      "&amp; "
      "&lt;Co&gt;</div><span class=\"badge\" style=\"background:#10b981\">Traditional Cache</span></div>\n",
      "    <div class=\"meta-row\"><span><b>D/T:</b> 2.0 / 1.5</span><span><b>Größe:</b> Small</span><span>"
      "<b>Status:</b> Gefunden</span><span><b>Fav:</b> 12</span><span><b>Owner:</b> Owner</span><span><b>"
      "Funddatum:</b> 2024-05-02</span></div>\n",
      "    <div class=\"coords-bar mono\"><b>Koordinaten:</b> N 48° 07.407  E 011° 30.000 &nbsp;(48.123456, "
      "11.500000) &nbsp;<strong>[Korrigiert]</strong> — Original: S 33° 51.408  E 151° 12.918</div>\n",
      "    <div class=\"ud-box\"><b>Persönliche Notiz:</b> Zeile 1<br/>Zeile &lt;2&gt;</div>\n",
      "    <div class=\"ud-box\"><b>Benutzerdaten 2:</b> zwei &nbsp;|&nbsp; <b>Benutzerdaten 4:</b> "
      "vier</div>\n",
      "    <div class=\"hint-box\"><b>Hinweis:</b> unter dem Stein</div>\n",
      "    <div class=\"desc-text\">Hallo Welt</div>\n",
      "    <table "
      "class=\"wps\"><thead><tr><th>Code</th><th>Name</th><th>Typ</th><th>Koordinaten</th><th>Notiz</th>"
      "</tr></thead><tbody>\n      <tr><td class=\"mono\">PKA</td><td>Park</td><td>Parking Area</td><td "
      "class=\"mono\">N 48° 06.000  E 011° 36.000</td><td> frei </td></tr>\n      <tr><td "
      "class=\"mono\">S1A</td>"
      "<td>Stage</td><td>Physical Stage</td><td class=\"mono\">N 48° 12.000  E 011° "
      "42.000</td><td></td></tr>\n"
      "    </tbody></table>\n  </article>\n",
      // The second card: no Fav, no owner, only the marker, no boxes, the short link instead of javascript:.
      "<a href=\"https://coord.info/GCB\" target=\"_blank\" rel=\"noopener\">GCB</a>",
      "<span><b>Status:</b> Deaktiviert</span></div>\n",
      "(0.000000, -0.500000) &nbsp;<strong>[Korrigiert]</strong></div>\n  "
      "</article>\n</div>\n</body>\n</html>\n",
  };
  // Each piece is searched on its own, so the list does not check their order. A failure prints
  // the whole page, since the piece alone would not show what differs.
  for (const auto& part : expected) EXPECT_TRUE(contains(page, part)) << part << "\n---\n" << page;
  // Looks at the whole page, so the rejected link may not turn up as text either.
  EXPECT_FALSE(contains(page, "javascript:"));
  EXPECT_LT(page.find("id=\"GCA\""), page.find("id=\"GCB\""));

  // The same caches in English: only labels and status words change, so it is enough to look for
  // those.
  const std::string english = build_html_tour(tour_caches(), "T", true);
  for (const char* part : {"<html lang=\"en\">", "<title>Tour List — T</title>",
                           "2 Caches · 2 Child Waypoints · Created with Trevanto", ">Print / PDF</button>",
                           "<th>GC Code</th>", "<th>Coordinates (DDM)</th>", "<td>Found</td>", "<b>Size:</b>",
                           "<b>Found Date:</b>", "[Corrected]", "<b>Personal Note:</b>",
                           "<b>User Data 2:</b>", "<b>Hint:</b>", "<th>Comment</th>", "<td>Disabled</td>"})
    EXPECT_TRUE(contains(english, part)) << part;
}

TEST(HtmlTour, CommandLanguageAndOrder) {
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  // The language must be exactly "en" in any case of letters. A region as in en-US, a longer word
  // or an empty value gives the German page.
  for (const auto& [lang, english] : {std::pair{"EN", true},
                                      {"En", true},
                                      {"en", true},
                                      {"en-US", false},
                                      {"english", false},
                                      {"de", false},
                                      {"", false}}) {
    // GCX is not in the seed and is passed over without an error, hence two caches in the result.
    // The path has no extension, so .html is added, and each round overwrites the file of the one
    // before.
    auto outcome = h.call("export_html_tour_file", {{"path", (h.dir / "tour").string()},
                                                    {"gcCodes", {"GCC3", "GCX", "GCA1"}},
                                                    {"title", "T"},
                                                    {"lang", lang}});
    ASSERT_TRUE(outcome.ok) << outcome.text;
    // The answer is compared as text, which also fixes the order of its keys. Dumping the path
    // through json gives it the same quoting as in the answer. The four waypoints are three of
    // GCC3 and one of GCA1.
    EXPECT_EQ(outcome.text, R"({"path":)" + json((h.dir / "tour.html").string()).dump() +
                                R"(,"cachesExported":2,"waypointsExported":4,"logsExported":0})");
    const std::string page = read_file_bytes(h.dir / "tour.html");
    EXPECT_EQ(contains(page, "<html lang=\"en\">"), english) << lang;
    // The caches stand in the order of the request, GCC3 before GCA1, and not in that of their
    // codes.
    EXPECT_LT(page.find("id=\"GCC3\""), page.find("id=\"GCA1\""));
  }
  auto outcome =
      h.call("export_html_tour_file",
             {{"path", (h.dir / "t.htm").string()}, {"gcCodes", {"GCA1"}}, {"title", "T"}, {"lang", "de"}});
  ASSERT_TRUE(outcome.ok);
  // An .htm extension is kept; the file would be missing under this name if .html had been
  // appended.
  EXPECT_TRUE(fs::exists(h.dir / "t.htm"));
  // A title of the wrong type must be refused with a message that names the argument.
  outcome =
      h.call("export_html_tour_file",
             {{"path", (h.dir / "t.htm").string()}, {"gcCodes", {"GCA1"}}, {"title", 5}, {"lang", "de"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(contains(outcome.text, "title")) << outcome.text;
  outcome =
      h.call("export_html_tour_file",
             {{"path", (h.dir / "e").string()}, {"gcCodes", json::array()}, {"title", "T"}, {"lang", "de"}});
  EXPECT_EQ(outcome.text, "Keine Caches zum Exportieren vorhanden.");
  // A directory under the target name makes writing fail for every user, even root, which taking
  // away file permissions would not. The system's own reason follows the colon, so only the text
  // before it is compared.
  fs::create_directories(h.dir / "d.html");
  outcome =
      h.call("export_html_tour_file",
             {{"path", (h.dir / "d.html").string()}, {"gcCodes", {"GCA1"}}, {"title", "T"}, {"lang", "de"}});
  EXPECT_EQ(outcome.text.rfind(
                "HTML-Tourliste '" + (h.dir / "d.html").string() + "' konnte nicht geschrieben werden: ", 0),
            0u)
      << outcome.text;
}

// A page with hostile values parses as HTML and, in a real browser, runs no script but the print button's.
TEST(HtmlTour, HostileValuesStayInert) {
  // The values aim at different places: the description has real tags and escaped ones, the name
  // tries to close the title element, and the note tries to break out of an attribute. The second
  // cache brings its javascript: link along.
  auto caches = tour_caches();
  caches[0].cache.short_description =
      "<script>document.title='pwned'</script><img src=x onerror=\"document.title='pwned'\">&lt;script&gt;x";
  caches[0].cache.name = "</title><script>document.title='pwned'</script>";
  caches[0].cache.personal_note = "\"><svg onload=alert(1)>";
  testing::TempDir dir;
  const fs::path file = dir / "tour.html";
  testing::write_file_bytes(file, build_html_tour(caches, "<script>x</script>", false));

  auto run = testing::run_command("xmllint --html --noout " + testing::shell_quote(file.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  // The HTML parser of libxml2 does not know the HTML5 elements header and article and reports
  // each with three lines: the message, the source line and the marker below it. Once these are
  // removed, nothing may be left, so any other complaint fails the test.
  const std::regex allowed("[^\n]*HTML parser error : Tag (header|article) invalid\n[^\n]*\n[^\n]*\n");
  EXPECT_EQ(std::regex_replace(run.output, allowed, ""), "") << run.output;

  // The skip comes after the xmllint checks, so those also count on machines without Chromium.
  if (testing::run_command("command -v chromium").status != 0) GTEST_SKIP() << "chromium is not installed";
  // A profile in the temporary directory keeps the run apart from the user's own browser. Chromium
  // refuses to start as root with its sandbox on, hence --no-sandbox.
  const std::string flags = "--headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                            testing::shell_quote((dir / "profile").string()) + " ";
  // The virtual time lets pending timers run before the tree is dumped, without waiting for real
  // seconds. Messages on stderr are dropped because they would mix with the dumped page; a hanging
  // browser ends through timeout with a status other than 0.
  run = testing::run_command("{ timeout 90 chromium " + flags + "--virtual-time-budget=2000 --dump-dom " +
                             testing::shell_quote("file://" + file.string()) + " 2>/dev/null; }");
  ASSERT_EQ(run.status, 0) << run.output;
  // What the browser made of the page after its scripts ran, queried as a tree.
  testing::write_file_bytes(dir / "dom.html", run.output);
  // Returns what xmllint prints, including its final line break, which is why the expected values
  // below end in one. Its complaints about HTML5 elements are dropped.
  auto query = [&](const std::string& xpath) {
    return testing::run_command("{ xmllint --html --xpath " + testing::shell_quote(xpath) + " " +
                                testing::shell_quote((dir / "dom.html").string()) + " 2>/dev/null; }")
        .output;
  };
  // The injected scripts would set the title to "pwned", so the unchanged title shows that none
  // ran. XPath gives the decoded text, hence the plain angle brackets.
  EXPECT_EQ(query("string(//title)"), "Tourliste — <script>x</script>\n");
  EXPECT_EQ(query("count(//script | //img | //svg | //iframe | //object)"), "0\n");
  // Exactly one event attribute may exist in the whole tree; the next check makes sure that it is
  // the print button's.
  EXPECT_EQ(query("count(//@*[starts-with(name(), 'on')])"), "1\n");
  EXPECT_EQ(query("string(//@*[starts-with(name(), 'on')])"), "window.print()\n");
  // Links may lead only to a card on the page or to an https address, so this also covers the
  // second cache's link.
  EXPECT_EQ(query("count(//a[not(starts-with(@href, '#')) and not(starts-with(@href, 'https://'))])"), "0\n");
  // Both cards must have survived parsing; without this, an empty page would pass the checks that
  // expect a count of 0.
  EXPECT_EQ(query("count(//article)"), "2\n");
  run = testing::run_command("timeout 90 chromium " + flags +
                             "--print-to-pdf=" + testing::shell_quote((dir / "tour.pdf").string()) + " " +
                             testing::shell_quote("file://" + file.string()) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  // The exit status alone does not prove that a PDF was written, so the file must also begin with
  // the PDF signature.
  EXPECT_EQ(read_file_bytes(dir / "tour.pdf").rfind("%PDF", 0), 0u);
}

}  // namespace
}  // namespace trevanto::exports
