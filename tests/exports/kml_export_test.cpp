#include "exports/kml_export.h"

#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "exports/export_records.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"
#include "exports/kml_writer.h"
#include "exports/zip_reading.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

TEST(KmlWriter, EmptyListHasStylesAndNoFolder) {
  const auto doc = build_kml_document({}, "Leer & <x>", true);
  EXPECT_EQ(doc.waypoints, 0u);
  const std::string& t = doc.text;
  EXPECT_EQ(
      t.rfind(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
          "  <Document>\r\n    <name>Leer &amp; &lt;x&gt;</name>\r\n"
          "    <description>Exported by Trevanto</description>\r\n"
          "    <Style id=\"style_tradi\">\r\n      <IconStyle>\r\n        <color>ff81b910</color>\r\n"
          "        <scale>1.0</scale>\r\n"
          "        <Icon><href>http://maps.google.com/mapfiles/kml/paddle/grn-circle.png</href></Icon>\r\n"
          "      </IconStyle>\r\n    </Style>\r\n",
          0),
      0u);
  EXPECT_EQ(count_of(t, "<Style id="), 12u);
  EXPECT_EQ(count_of(t, "<Folder>"), 0u);
  EXPECT_NE(
      t.find("    <Style id=\"style_waypoint\">\r\n      <IconStyle>\r\n        <color>fff8bd38</color>\r\n"
             "        <scale>1.0</scale>\r\n        <Icon><href>http://maps.google.com/mapfiles/kml/shapes/"
             "placemark_square.png</href></Icon>\r\n      </IconStyle>\r\n    </Style>\r\n  </Document>\r\n"
             "</kml>\r\n"),
      std::string::npos);
  EXPECT_EQ(count_of(t, "\n"), count_of(t, "\r\n"));
}

TEST(KmlWriter, StyleIds) {
  struct Case {
    std::string type;
    bool found, archived;
    std::string_view style;
  };
  const Case cases[] = {
      {"Traditional Cache", false, false, "style_tradi"},
      {"Multi-cache", false, false, "style_multi"},
      {"Unknown Cache", false, false, "style_mystery"},
      {"Mystery", false, false, "style_mystery"},
      {"Earthcache", false, false, "style_earth"},
      {"Webcam Cache", false, false, "style_virtual"},
      {"Letterbox Hybrid", false, false, "style_letterbox"},
      {"Wherigo Cache", false, false, "style_wherigo"},
      {"CITO", false, false, "style_event"},
      {"Event Cache", true, false, "style_found"},
      {"Traditional Cache", true, true, "style_archived"},
      {"Lab Cache", false, false, "style_other"},
      {"", false, false, "style_other"},
  };
  for (const auto& c : cases) {
    db::CacheRecord r;
    r.cache_type = c.type;
    r.found = c.found;
    r.archived = c.archived;
    EXPECT_EQ(kml_style_id(r), c.style) << c.type;
  }
}

TEST(KmlWriter, CacheBalloon) {
  db::CacheRecord c;
  c.gc_code = "GC1";
  c.name = "A & B";
  c.cache_type = "Traditional Cache";
  c.container = "Small";
  c.difficulty = 2;
  c.lat = 48.123456;
  c.lon = 11.5;
  c.owner = "A";
  c.placed_by = "A";
  c.personal_note = "   ";
  c.user_data_2 = " x ";
  c.encoded_hints = "under ]]> stone";
  c.favorite_points = 3;
  c.url = "javascript:alert(1)";
  EXPECT_EQ(build_kml_cache_balloon(c, kml_labels(true)),
            "<b>GC1 — A &amp; B</b><br/>Typ: Traditional Cache | D/T: 2.0 / – | Größe: Small<br/>"
            "Status: Aktiv | Koordinaten: N 48° 07.407  E 011° 30.000 | Fav: 3<br/>Owner: A<br/>"
            "Benutzerdaten 2:  x <br/>Hinweis: under ]]&gt; stone<br/>"
            "<a href=\"https://coord.info/GC1\">Listing öffnen</a>");

  c.placed_by = "B";
  c.difficulty = 2.5;
  c.terrain = 1.75;
  c.found = true;
  c.found_date = "2024-01-02";
  c.personal_note = " Notiz\n";
  c.favorite_points.reset();
  c.encoded_hints.reset();
  c.user_data_2.reset();
  c.url = "HTTPS://example.org/?a=1&b=\"2\"";
  EXPECT_EQ(build_kml_cache_balloon(c, kml_labels(false)),
            "<b>GC1 — A &amp; B</b><br/>Type: Traditional Cache | D/T: 2.5 / 1.75 | Size: Small<br/>"
            "Status: Found | Coordinates: N 48° 07.407  E 011° 30.000<br/>Owner: A (Placed By: B)<br/>"
            "Found Date: 2024-01-02<br/>Personal Note: Notiz<br/>"
            "<a href=\"HTTPS://example.org/?a=1&amp;b=&quot;2&quot;\">Open Listing</a>");

  // Without an owner the placed-by is left out; found but not available shows disabled.
  c.owner.reset();
  c.available = false;
  c.url = "";
  const std::string balloon = build_kml_cache_balloon(c, kml_labels(true));
  EXPECT_EQ(balloon.find("Versteckt"), std::string::npos);
  EXPECT_NE(balloon.find("Status: Deaktiviert"), std::string::npos);
  EXPECT_NE(balloon.find("href=\"https://coord.info/GC1\""), std::string::npos);
  c.archived = true;
  EXPECT_NE(build_kml_cache_balloon(c, kml_labels(true)).find("Status: Archiviert"), std::string::npos);
}

TEST(KmlWriter, FoldersPlacemarksAndCdata) {
  auto a = testing::make_cache("GCA", "Eins", "traditional cache", 47.5, 8.25);
  a.cache.personal_note = "x]]>y";
  auto b = testing::make_cache("GCB", "Zwei & drei", "Traditional Cache", 1, 2);
  auto c = testing::make_cache("GCC", "Drei", "Traditional Cache", 3, 4);
  auto d = testing::make_cache("GCD", "Vier", "", 5, 6);
  c.waypoints.push_back(testing::make_waypoint("PKC", "GCC", "P & Q", "Parking Area", 3.5, 4.5, " hier "));
  c.waypoints.push_back(testing::make_waypoint("S1C", "GCC", "S", "Stage", 3.25, 4.25, "  "));
  const auto doc = build_kml_document({a, b, c, d}, "Doc", false);
  const std::string& t = doc.text;
  EXPECT_EQ(doc.waypoints, 2u);
  // Byte order: "" < "Traditional Cache" < "traditional cache", then the waypoint folder.
  const auto empty = t.find("      <name></name>\r\n");
  const auto upper = t.find("      <name>Traditional Cache</name>\r\n");
  const auto lower = t.find("      <name>traditional cache</name>\r\n");
  const auto wpts = t.find("      <name>Child Waypoints</name>\r\n");
  ASSERT_NE(empty, std::string::npos);
  EXPECT_LT(empty, upper);
  EXPECT_LT(upper, lower);
  EXPECT_LT(lower, wpts);
  // Load order inside a folder.
  EXPECT_LT(t.find("<name>GCB - Zwei &amp; drei</name>"), t.find("<name>GCC - Drei</name>"));
  EXPECT_EQ(count_of(t, "<styleUrl>#style_tradi</styleUrl>"), 3u);
  EXPECT_NE(t.find("        <Point><coordinates>8.250000,47.500000,0</coordinates></Point>\r\n"),
            std::string::npos);
  EXPECT_NE(t.find("Personal Note: x]]&gt;y<br/>"), std::string::npos);
  EXPECT_NE(
      t.find(
          "      <Placemark>\r\n        <name>PKC (GCC) - P &amp; Q</name>\r\n"
          "        <styleUrl>#style_waypoint</styleUrl>\r\n"
          "        <description><![CDATA[<b>PKC — P &amp; Q</b> (Parking Area)<br/>Cache: GCC<br/>"
          "Coordinates: N 03° 30.000  E 004° 30.000<br/> hier ]]></description>\r\n"
          "        <Point><coordinates>4.500000,3.500000,0</coordinates></Point>\r\n      </Placemark>\r\n"),
      std::string::npos);
  EXPECT_NE(t.find("(Stage)<br/>Cache: GCC<br/>Coordinates: N 03° 15.000  E 004° 15.000]]></description>"),
            std::string::npos);

  // Well-formed; the balloon reads back as written.
  testing::TempDir dir;
  testing::write_file_bytes(dir / "a.kml", t);
  auto run = testing::run_command("xmllint --noout " + testing::shell_quote((dir / "a.kml").string()));
  EXPECT_EQ(run.status, 0) << run.output;
  run = testing::run_command(
      "xmllint --xpath 'string(//*[local-name()=\"Placemark\"][starts-with(*[local-name()=\"name\"], \"GCA "
      "\")]/*[local-name()="
      "\"description\"])' " +
      testing::shell_quote((dir / "a.kml").string()));
  EXPECT_NE(run.output.find("Personal Note: x]]&gt;y<br/>"), std::string::npos) << run.output;
}

class KmlCommand : public ::testing::Test {
 protected:
  void SetUp() override { h.exec(testing::kExportSeed); }
  app::Outcome export_kml(const fs::path& path, const std::string& lang = "de") {
    return h.call("export_kml_file", {{"path", path.string()},
                                      {"gcCodes", {"GCA1", "GCB2", "GCC3"}},
                                      {"docName", "Meine DB"},
                                      {"lang", lang}});
  }
  std::string result(const fs::path& path) {
    return R"({"path":)" + json(path.string()).dump() +
           R"(,"cachesExported":3,"waypointsExported":4,"logsExported":0})";
  }
  testing::CacheDbHarness h;
};

TEST_F(KmlCommand, FormByExtension) {
  // No extension: a KMZ archive with doc.kml, byte-equal to the plain file.
  auto outcome = export_kml(h.dir / "out" / "caches");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, result(h.dir / "out" / "caches.kmz"));
  ASSERT_TRUE(export_kml(h.dir / "plain.Kml").ok);
  const std::string plain = read_file_bytes(h.dir / "plain.Kml");
  EXPECT_EQ(plain.rfind("<?xml", 0), 0u);
  const auto zip = testing::read_zip(h.dir / "out" / "caches.kmz");
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].name, "doc.kml");
  EXPECT_EQ(zip.entries[0].data, plain);
  EXPECT_EQ(zip.entries[0].info.compression_method, 8u);
  EXPECT_EQ(zip.entries[0].info.dosDate, 0x00210000u);
  EXPECT_EQ(zip.comment_size, 0u);

  ASSERT_TRUE(export_kml(h.dir / "upper.KMZ").ok);
  EXPECT_EQ(testing::read_zip(h.dir / "upper.KMZ").entries.at(0).data, plain);
  ASSERT_TRUE(export_kml(h.dir / "other.xml").ok);
  EXPECT_EQ(read_file_bytes(h.dir / "other.xml"), plain);

  // The progress label: "KML" for .kml only.
  for (const auto& [name, label] : {std::pair{"p.kml", "KML"}, {"p.xml", "KMZ"}, {"p", "KMZ"}}) {
    h.app.clear_events();
    ASSERT_TRUE(export_kml(h.dir / name).ok);
    const auto events = h.app.events();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(json::parse(e.payload)["label"], label) << name;
    EXPECT_EQ(json::parse(events.back().payload)["stage"], "writing");
  }
}

TEST_F(KmlCommand, LanguageRule) {
  for (const auto& [lang, english] : {std::pair{"en", true},
                                      {"EN", true},
                                      {"En", true},
                                      {"eN", true},
                                      {"en-GB", false},
                                      {"de", false},
                                      {"", false},
                                      {"english", false}}) {
    const fs::path path = h.dir / "lang.kml";
    ASSERT_TRUE(export_kml(path, lang).ok) << lang;
    const std::string t = read_file_bytes(path);
    EXPECT_EQ(t.find("<name>Child Waypoints</name>") != std::string::npos, english) << lang;
    EXPECT_EQ(t.find("<name>Unterwegpunkte</name>") != std::string::npos, !english) << lang;
  }
}

TEST_F(KmlCommand, ErrorsAndGpsBabel) {
  auto outcome = h.call(
      "export_kml_file",
      {{"path", (h.dir / "x").string()}, {"gcCodes", json::array()}, {"docName", "d"}, {"lang", "de"}});
  EXPECT_EQ(outcome.text, "Keine Caches zum Exportieren vorhanden.");
  fs::create_directories(h.dir / "dir.kml");
  outcome = export_kml(h.dir / "dir.kml");
  EXPECT_EQ(outcome.text.rfind(
                "KML-Datei '" + (h.dir / "dir.kml").string() + "' konnte nicht geschrieben werden: ", 0),
            0u)
      << outcome.text;
  fs::create_directories(h.dir / "dir.kmz");
  outcome = export_kml(h.dir / "dir.kmz");
  EXPECT_EQ(outcome.text,
            "KMZ-Datei '" + (h.dir / "dir.kmz").string() + "' konnte nicht erstellt werden: Is a directory");

  ASSERT_TRUE(export_kml(h.dir / "read.kml").ok);
  if (testing::run_command("command -v gpsbabel").status != 0) GTEST_SKIP() << "gpsbabel is not installed";
  auto run =
      testing::run_command("gpsbabel -i kml -f " + testing::shell_quote((h.dir / "read.kml").string()) +
                           " -o unicsv -F " + testing::shell_quote((h.dir / "read.csv").string()));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string back = read_file_bytes(h.dir / "read.csv");
  for (const char* expected :
       {"48.137500", "11.575000", "GCA1 - Alte Eiche & Co", "FNLXC3 (GCC3) - Final", "-33.500000"})
    EXPECT_NE(back.find(expected), std::string::npos) << expected << " in:\n" << back;
}

}  // namespace
}  // namespace trevanto::exports
