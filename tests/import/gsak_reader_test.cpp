#include "import/gsak_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/gsak_fixture.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

using testing::GsakFixture;
using testing::TempDir;

std::string read_error(const std::string& path) {
  try {
    read_gsak_database(path);
  } catch (const Error& error) {
    return error.text();
  }
  return "no error";
}

const ImportedCache* find_cache(const GpxDocument& doc, const std::string& code, int nth = 0) {
  for (const auto& c : doc.caches)
    if (c.gc_code == code && nth-- == 0) return &c;
  return nullptr;
}

class GsakReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = (dir / "sqlite.db3").string();
};

TEST_F(GsakReaderTest, ReadsCachesWithMemosCorrectedCoordinatesAttributesAndLogs) {
  {
    GsakFixture gsak(path);
    gsak.add_cache("GC1", {{"CacheId", "' 123 '"},
                           {"Name", "' Erster '"},
                           {"CacheType", "' T '"},
                           {"Container", "''"},
                           {"Difficulty", "1.5"},
                           {"Terrain", "0"},
                           {"FavPoints", "0"},
                           {"PlacedBy", "' Legger '"},
                           {"OwnerName", "'  '"},
                           {"OwnerId", "'42'"},
                           {"PlacedDate", "'2020-01-02T00:00:00'"},
                           {"Country", "'Germany'"},
                           {"State", "''"},
                           {"Found", "1"},
                           {"ShortHtm", "1"},
                           {"Symbol", "'Geocache Found'"},
                           {"UserData", "' u1 '"},
                           {"User2", "''"},
                           {"User4", "'u4'"},
                           {"HasCorrected", "0"},
                           {"LonOriginal", "'11.4'"},
                           {"FoundByMeDate", "'2024-05-01 12:00:00'"},
                           {"Elevation", "0"},
                           {"Resolution", "''"},
                           {"UserFlag", "1"}});
    gsak.exec(
        "INSERT INTO CacheMemo VALUES ('GC1', ' kurz ', '<p>lang</p>', 'unter dem Stein', ' https://x/GC1 ', "
        "' Notiz ');"
        "INSERT INTO Corrected VALUES (' GC1 ', '48.0', '');"
        "INSERT INTO Attributes VALUES ('GC1', 16, 2), ('GC1', 1, 0), ('GC1', '5', 1), (' GC1', 2, 1), "
        "('GC1', 72, 1), ('GC1', 56, 1);"
        "INSERT INTO Logs VALUES ('GC1', 10, ' Found it ', ' ich ', '2024-05-01', '14:30:00', '48.1', "
        "'11.5', 0, 12345), ('GC1', 0, 'Found it', 'x', '', '', '', '', 0, 1), "
        "('GC1', NULL, 'Found it', 'x', '', '', '', '', 0, 1), ('GC1', 11, '', '', ' 2024-05-02 ', '', "
        "'', 'x', 1, 0), ('GC1', '12', 'Note', 'x', '', '', '', '', 0, 1), "
        "('GC1', -13, 'Note', 'x', '2024-05-03', ' ', '', '', 0, ' abc '), ('gc1', 14, 'Note', 'x', '', '', "
        "'', '', 0, 1), ('', 15, 'Note', 'x', '', '', '', '', 0, 1);"
        "INSERT INTO LogMemo VALUES ('GC1', 10, ' Danke! ');");
    gsak.add_cache("GC1", {{"Name", "'Doppelt'"}});
  }
  GpxDocument doc = read_gsak_database(path);
  EXPECT_EQ(doc.skipped, 0u);
  ASSERT_EQ(doc.caches.size(), 2u);
  const ImportedCache& c = doc.caches[0];
  EXPECT_EQ(c.gc_code, "GC1");
  EXPECT_EQ(c.cache_id, "123");
  EXPECT_EQ(c.name, "Erster");
  EXPECT_EQ(c.cache_type, "Traditional Cache");
  EXPECT_EQ(c.container, "Not chosen");
  EXPECT_EQ(c.difficulty, 1.5);
  EXPECT_FALSE(c.terrain);
  EXPECT_EQ(c.favorite_points, 0);
  EXPECT_DOUBLE_EQ(c.lat, 48.1);
  EXPECT_DOUBLE_EQ(c.lon, 11.5);
  EXPECT_EQ(c.placed_by, "Legger");
  EXPECT_EQ(c.owner, "Legger");
  EXPECT_EQ(c.owner_id, "42");
  EXPECT_EQ(c.placed_date, "2020-01-02");
  EXPECT_EQ(c.country, "Germany");
  EXPECT_FALSE(c.state);
  EXPECT_TRUE(c.available);
  EXPECT_FALSE(c.archived);
  EXPECT_TRUE(c.found);
  EXPECT_TRUE(c.short_description_html);
  EXPECT_FALSE(c.long_description_html);
  EXPECT_EQ(c.sym, "Geocache Found");
  EXPECT_EQ(c.user_data_1, "u1");
  EXPECT_FALSE(c.user_data_2);
  EXPECT_FALSE(c.user_data_3);
  EXPECT_EQ(c.user_data_4, "u4");
  EXPECT_EQ(c.short_description, "kurz");
  EXPECT_EQ(c.long_description, "<p>lang</p>");
  EXPECT_EQ(c.encoded_hints, "unter dem Stein");
  EXPECT_EQ(c.url, "https://x/GC1");
  EXPECT_FALSE(c.gpx_desc);
  EXPECT_FALSE(c.found_log_id);
  // A Corrected row marks the cache even with HasCorrected 0; a missing before value falls back.
  EXPECT_TRUE(c.has_corrected_coords);
  EXPECT_EQ(c.orig_lat, 48.0);
  EXPECT_EQ(c.orig_lon, 11.4);
  EXPECT_EQ(c.found_date, "2024-05-01");
  EXPECT_FALSE(c.elevation);
  EXPECT_EQ(c.user_flag, true);
  EXPECT_EQ(c.personal_note, "Notiz");

  ASSERT_EQ(c.attributes.size(), 4u);
  EXPECT_EQ(c.attributes[0].attribute_id, 16);
  EXPECT_TRUE(c.attributes[0].inc);
  EXPECT_EQ(c.attributes[0].name, "Attribute #16");
  EXPECT_EQ(c.attributes[1].name, "Dogs");
  EXPECT_FALSE(c.attributes[1].inc);
  EXPECT_EQ(c.attributes[2].name, "Geocaching.com solution checker");
  EXPECT_EQ(c.attributes[3].name, "Medium hike (1 km\u201310 km)");

  ASSERT_EQ(c.logs.size(), 3u);
  const ImportedLog& found = c.logs[0];
  EXPECT_EQ(found.log_id, "10");
  EXPECT_EQ(found.gc_code, "GC1");
  EXPECT_EQ(found.log_date, "2024-05-01T14:30:00");
  EXPECT_EQ(found.log_type, "Found it");
  EXPECT_EQ(found.finder, "ich");
  EXPECT_EQ(found.finder_id, "12345");
  EXPECT_EQ(found.text, " Danke! ");
  EXPECT_FALSE(found.encoded);
  EXPECT_EQ(found.log_lat, 48.1);
  EXPECT_EQ(found.log_lon, 11.5);
  const ImportedLog& bare = c.logs[1];
  EXPECT_EQ(bare.log_id, "11");
  EXPECT_EQ(bare.log_date, "2024-05-02");
  EXPECT_EQ(bare.log_type, "Write note");
  EXPECT_EQ(bare.finder, "Unknown");
  EXPECT_FALSE(bare.finder_id);
  EXPECT_EQ(bare.text, "");
  EXPECT_TRUE(bare.encoded);
  EXPECT_FALSE(bare.log_lat);
  EXPECT_FALSE(bare.log_lon);
  const ImportedLog& negative = c.logs[2];
  EXPECT_EQ(negative.log_id, "-13");
  EXPECT_EQ(negative.log_date, "2024-05-03T");  // both non-empty as read; the time trims to nothing
  EXPECT_EQ(negative.finder_id, "abc");

  // The second row of the same code gets neither attributes, logs nor the corrected entry.
  const ImportedCache& twin = doc.caches[1];
  EXPECT_EQ(twin.name, "Doppelt");
  EXPECT_TRUE(twin.attributes.empty());
  EXPECT_TRUE(twin.logs.empty());
  EXPECT_FALSE(twin.has_corrected_coords);
  EXPECT_FALSE(twin.orig_lat);
  EXPECT_EQ(twin.user_flag, false);
  EXPECT_EQ(twin.container, "Small");
}

TEST_F(GsakReaderTest, FieldRulesAndSkippedRows) {
  {
    GsakFixture gsak(path);
    gsak.add_cache("GC2", {{"Status", "'X'"},
                           {"Difficulty", "'2.5'"},
                           {"FavPoints", "-1"},
                           {"CacheType", "'t'"},
                           {"Elevation", "9000"},
                           {"HasCorrected", "1"},
                           {"LatOriginal", "' 47.5 '"},
                           {"LonOriginal", "'x'"},
                           {"FoundByMeDate", "'0000-00-00'"},
                           {"PlacedDate", "'5/1/2024'"}});
    gsak.add_cache("GC3", {{"Status", "'t'"},
                           {"Elevation", "0"},
                           {"Resolution", "'30m'"},
                           {"CacheType", "''"},
                           {"FavPoints", "'5'"},
                           {"Latitude", "' -1.5e1 '"}});
    gsak.add_cache("GC4", {{"Status", "'TX'"},
                           {"Elevation", "9000.5"},
                           {"FoundByMeDate", "'2024-5-1'"},
                           {"CacheType", "'Traditional'"},
                           {"TempDisabled", "0"},
                           {"Archived", "0"}});
    gsak.add_cache("GC5", {{"Archived", "1"}, {"Elevation", "-500.1"}, {"CacheType", "'K'"}});
    gsak.add_cache("GC6", {{"TempDisabled", "1"}, {"Elevation", "'312.5'"}, {"OwnerName", "' Eigner '"}});
    gsak.add_cache("   ");
    gsak.add_cache("GC7", {{"Latitude", "''"}});
    gsak.add_cache("GC8", {{"Latitude", "'48,1'"}});
    gsak.add_cache("GC9", {{"Longitude", "'inf'"}});
    gsak.add_cache("GC10", {{"Latitude", "'0'"}, {"Longitude", "'0'"}});
    gsak.add_cache("GC11", {{"Latitude", "48.5"}, {"Longitude", "X'01'"}});
  }
  GpxDocument doc = read_gsak_database(path);
  EXPECT_EQ(doc.skipped, 5u);
  ASSERT_EQ(doc.caches.size(), 6u);
  const ImportedCache* gc2 = find_cache(doc, "GC2");
  ASSERT_TRUE(gc2);
  EXPECT_TRUE(gc2->archived);
  EXPECT_FALSE(gc2->available);
  EXPECT_FALSE(gc2->difficulty);
  EXPECT_FALSE(gc2->favorite_points);
  EXPECT_EQ(gc2->cache_type, "t");
  EXPECT_EQ(gc2->elevation, 9000);
  EXPECT_TRUE(gc2->has_corrected_coords);
  EXPECT_EQ(gc2->orig_lat, 47.5);
  EXPECT_FALSE(gc2->orig_lon);
  EXPECT_FALSE(gc2->found_date);
  EXPECT_EQ(gc2->placed_date, "5/1/2024");
  EXPECT_FALSE(gc2->user_flag.value());

  const ImportedCache* gc3 = find_cache(doc, "GC3");
  ASSERT_TRUE(gc3);
  EXPECT_FALSE(gc3->archived);
  EXPECT_FALSE(gc3->available);
  EXPECT_EQ(gc3->elevation, 0);
  EXPECT_EQ(gc3->cache_type, "Unknown");
  EXPECT_FALSE(gc3->favorite_points);  // stored as TEXT
  EXPECT_EQ(gc3->lat, -15);
  EXPECT_FALSE(gc3->has_corrected_coords);

  const ImportedCache* gc4 = find_cache(doc, "GC4");
  ASSERT_TRUE(gc4);
  EXPECT_TRUE(gc4->available);
  EXPECT_FALSE(gc4->elevation);
  EXPECT_FALSE(gc4->found_date);
  EXPECT_EQ(gc4->cache_type, "Traditional");

  const ImportedCache* gc5 = find_cache(doc, "GC5");
  ASSERT_TRUE(gc5);
  EXPECT_TRUE(gc5->archived);
  EXPECT_FALSE(gc5->available);
  EXPECT_FALSE(gc5->elevation);
  EXPECT_EQ(gc5->cache_type, "K");

  const ImportedCache* gc6 = find_cache(doc, "GC6");
  ASSERT_TRUE(gc6);
  EXPECT_FALSE(gc6->archived);
  EXPECT_FALSE(gc6->available);
  EXPECT_EQ(gc6->elevation, 312.5);  // the Elevation expression reads a number of any class as text
  EXPECT_EQ(gc6->owner, "Eigner");

  const ImportedCache* gc10 = find_cache(doc, "GC10");
  ASSERT_TRUE(gc10);
  EXPECT_EQ(gc10->lat, 0);
  EXPECT_EQ(gc10->lon, 0);
  EXPECT_EQ(find_cache(doc, "GC11"), nullptr);
}

TEST_F(GsakReaderTest, WaypointsWithMemos) {
  {
    GsakFixture gsak(path);
    gsak.exec(
        "INSERT INTO Waypoints VALUES (' gc12abc ', ' P112ABC ', ' P1 ', '', '', '48.2', '11.6'), "
        "('GC12ABC', 'S212ABC', 'S2', ' Stage 2 ', ' Physical Stage ', '48.3', '11.7'), "
        "('GC12ABC', 'X312ABC', 'X3', 'no lat', '', '', '11.7'), "
        "('  ', 'X412ABC', 'X4', 'no parent', '', '48', '11'), "
        "('GC12ABC', ' ', 'X5', 'no code', '', '48', '11'), "
        "('GC99', 'PKGC99', 'PK', 'orphan', 'Parking Area', '1', '2');"
        "INSERT INTO WayMemo VALUES (' gc12abc ', ' P112ABC ', ' Kommentar ', ''), "
        "('GC12ABC', 'S212ABC', NULL, ' https://wp ')");
  }
  GpxDocument doc = read_gsak_database(path);
  EXPECT_TRUE(doc.caches.empty());
  EXPECT_EQ(doc.skipped, 0u);
  ASSERT_EQ(doc.waypoints.size(), 3u);
  const ImportedWaypoint& p = doc.waypoints[0];
  EXPECT_EQ(p.code, "P112ABC");
  EXPECT_EQ(p.parent_gc_code, "GC12ABC");
  EXPECT_EQ(p.prefix, "P1");
  EXPECT_EQ(p.name, "P112ABC");
  EXPECT_EQ(p.waypoint_type, "Waypoint");
  EXPECT_EQ(p.lat, 48.2);
  EXPECT_EQ(p.lon, 11.6);
  EXPECT_EQ(p.comment, "Kommentar");
  EXPECT_FALSE(p.url);
  const ImportedWaypoint& s = doc.waypoints[1];
  EXPECT_EQ(s.name, "Stage 2");
  EXPECT_EQ(s.waypoint_type, "Physical Stage");
  EXPECT_FALSE(s.comment);
  EXPECT_EQ(s.url, "https://wp");
  EXPECT_EQ(doc.waypoints[2].parent_gc_code, "GC99");
  EXPECT_FALSE(doc.waypoints[2].comment);
}

TEST_F(GsakReaderTest, OnlyACachesTable) {
  {
    GsakFixture gsak(path, false);
    gsak.exec(
        "CREATE TABLE Plain AS SELECT * FROM Caches; DROP TABLE Caches;"
        "CREATE TABLE Caches (Code TEXT, CacheId TEXT, Name TEXT, CacheType TEXT, Container TEXT, "
        "Difficulty, "
        "Terrain, FavPoints, Latitude TEXT, Longitude TEXT, PlacedBy TEXT, OwnerName TEXT, OwnerId TEXT, "
        "PlacedDate TEXT, Country TEXT, State TEXT, Archived, TempDisabled, Status TEXT, Found, ShortHtm, "
        "LongHtm, Symbol TEXT, UserData TEXT, User2 TEXT, User3 TEXT, User4 TEXT, usERflag)");
    gsak.add_cache("GC1", {{"usERflag", "1"}});
    gsak.add_cache("GC2");
  }
  GpxDocument doc = read_gsak_database(path);
  ASSERT_EQ(doc.caches.size(), 2u);
  const ImportedCache& c = doc.caches[0];
  EXPECT_TRUE(c.attributes.empty());
  EXPECT_TRUE(c.logs.empty());
  EXPECT_FALSE(c.short_description);
  EXPECT_FALSE(c.long_description);
  EXPECT_FALSE(c.encoded_hints);
  EXPECT_FALSE(c.url);
  EXPECT_FALSE(c.personal_note);
  EXPECT_FALSE(c.has_corrected_coords);
  EXPECT_FALSE(c.orig_lat);
  EXPECT_FALSE(c.elevation);
  EXPECT_EQ(c.user_flag, true);  // optional columns match ignoring case
  EXPECT_EQ(doc.caches[1].user_flag, false);
  EXPECT_TRUE(doc.waypoints.empty());
}

TEST_F(GsakReaderTest, BrokenSideTablesContributeNothing) {
  {
    GsakFixture gsak(path, false);
    gsak.add_cache("GC1");
    gsak.exec(
        "CREATE TABLE Logs (lParent TEXT, lLogId, lType TEXT, lBy TEXT, lDate TEXT, lTime TEXT, lLat TEXT, "
        "lLon TEXT, lEncoded);"  // no lownerid
        "INSERT INTO Logs VALUES ('GC1', 1, 'Found it', 'x', '', '', '', '', 0);"
        "CREATE TABLE Attributes (aCode TEXT, aId, aInc);"
        "INSERT INTO Attributes VALUES ('GC1', 1, 1);"
        "CREATE TABLE Corrected (kCode TEXT, kBeforeLat TEXT);"
        "INSERT INTO Corrected VALUES ('GC1', '1')");
  }
  GpxDocument doc = read_gsak_database(path);
  ASSERT_EQ(doc.caches.size(), 1u);
  EXPECT_TRUE(doc.caches[0].logs.empty());
  EXPECT_EQ(doc.caches[0].attributes.size(), 1u);
  EXPECT_FALSE(doc.caches[0].has_corrected_coords);
}

TEST_F(GsakReaderTest, FileErrors) {
  EXPECT_EQ(read_error((dir / "fehlt.db3").string()),
            "GSAK-Datei '" + (dir / "fehlt.db3").string() + "' wurde nicht gefunden.");
  EXPECT_EQ(read_error(std::string("a\0b", 3)).rfind("GSAK-Datei 'a", 0), 0u);
  const std::string not_gsak =
      "Die ausgewählte Datei ist keine gültige GSAK-Datenbank (Tabelle 'Caches' fehlt).";
  std::ofstream(dir / "text.db3") << "Das ist keine Datenbank, nur Text.\n";
  EXPECT_EQ(read_error((dir / "text.db3").string()), not_gsak);
  std::ofstream(dir / "empty.db3").close();
  EXPECT_EQ(read_error((dir / "empty.db3").string()), not_gsak);
  {
    GsakFixture other((dir / "other.db3").string(), false);
    other.exec("ALTER TABLE Caches RENAME TO caches_old; CREATE VIEW Caches AS SELECT * FROM caches_old");
  }
  EXPECT_EQ(read_error((dir / "other.db3").string()), not_gsak);
  EXPECT_NE(read_error(dir.path().string()), "no error");
  {
    GsakFixture no_symbol(path, false);
    no_symbol.exec("ALTER TABLE Caches DROP COLUMN Symbol");
  }
  EXPECT_EQ(read_error(path), "Fehler beim Lesen der GSAK-Tabelle 'Caches': no such column: c.Symbol");
}

TEST(GsakNames, CacheTypesAndNumbers) {
  EXPECT_EQ(gsak_cache_type_name("T"), "Traditional Cache");
  EXPECT_EQ(gsak_cache_type_name(" Z "), "Mega-Event Cache");
  EXPECT_EQ(gsak_cache_type_name("Y"), "Y");
  EXPECT_EQ(gsak_attribute_name(0), "Attribute #0");
  EXPECT_EQ(gsak_attribute_name(68), "Attribute #68");
  EXPECT_EQ(gsak_attribute_name(73), "Attribute #73");
  EXPECT_EQ(gsak_attribute_name(-3), "Attribute #-3");
  EXPECT_EQ(gsak_attribute_name(71), "Challenge cache");
  for (const char* bad : {"", "-", ".", "1e", "1,5", "nan", "inf", "0x10", "1 2", "1e999"})
    EXPECT_FALSE(gsak_parse_real(bad)) << bad;
  EXPECT_EQ(gsak_parse_real(" +.5 "), 0.5);
  EXPECT_EQ(gsak_parse_real("5."), 5.0);
  EXPECT_EQ(gsak_parse_real("-1.25E+2"), -125.0);
  EXPECT_EQ(gsak_parse_real("1e-999"), 0.0);
  EXPECT_EQ(gsak_parse_real("0.0001e-400"), 0.0);
  EXPECT_FALSE(gsak_parse_real("0.001e999"));
}

}  // namespace
}  // namespace trevanto::import
