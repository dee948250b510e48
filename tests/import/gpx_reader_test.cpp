#include "import/gpx_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

std::string gpx(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" "
         "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\""
         " xmlns:gsak=\"http://www.gsak.net/xmlv1/6\" version=\"1.0\">" +
         body + "</gpx>";
}

std::string cache_wpt(const std::string& code, const std::string& inner, const std::string& wpt_extra = "") {
  return "<wpt lat=\"52.5\" lon=\"13.4\"><name>" + code + "</name>" + wpt_extra +
         "<groundspeak:cache id=\"1\" available=\"True\" archived=\"False\">" + inner +
         "</groundspeak:cache></wpt>";
}

std::string found_log(const std::string& id, const std::string& date, const std::string& finder,
                      const std::string& type = "Found it") {
  std::string id_attr = id.empty() ? "" : " id=\"" + id + "\"";
  return "<groundspeak:log" + id_attr + "><groundspeak:date>" + date +
         "</groundspeak:date><groundspeak:type>" + type + "</groundspeak:type><groundspeak:finder id=\"9\">" +
         finder +
         "</groundspeak:finder><groundspeak:text encoded=\"False\">TFTC</groundspeak:text></groundspeak:log>";
}

GpxDocument parse(const std::string& body, std::optional<std::string> cacher = std::nullopt) {
  return parse_gpx_text(gpx(body), cacher);
}

const ImportedCache& only_cache(const GpxDocument& doc) {
  EXPECT_EQ(doc.caches.size(), 1u);
  static ImportedCache empty;
  return doc.caches.empty() ? empty : doc.caches.front();
}

std::string parse_error(const std::string& text) {
  try {
    parse_gpx_text(text, std::nullopt);
  } catch (const Error& e) {
    return e.text();
  }
  return "";
}

// ---- dates ----

TEST(GpxDates, NormalizeDate) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"2024-07-01", "2024-07-01"},
      {"  2024-07-01  ", "2024-07-01"},
      {"2024-07-01 10:30", "2024-07-01T10:30:00Z"},
      {"2024-07-01T10:30:15.123+02:00", "2024-07-01T10:30:15+02:00"},
      {"2024-07-01T10:30+02", "2024-07-01T10:30:00Z"},
      {"2024-07-01t10:30:15Z", "2024-07-01T10:30:15Z"},
      {"2003-06-29T00:00:00.0000000-07:00", "2003-06-29T00:00:00-07:00"},
      {"2024-07-01 word", "2024-07-01"},
      {"2024-13-45", "2024-13-45"},
      {"0000-00-00", std::nullopt},
      {"2024/07/01", std::nullopt},
      {"2024-07-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_date(c.in), c.out) << c.in;
}

TEST(GpxDates, NormalizeLogDateConvertsUtcToPacificTime) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"2024-07-01T19:30:00Z", "2024-07-01T12:30:00-07:00"},
      {"2024-01-15T05:00:00Z", "2024-01-14T21:00:00-08:00"},
      {"2024-07-01T00:00:00Z", "2024-07-01T00:00:00Z"},
      {"2024-07-01", "2024-07-01"},
      {"2024-07-01T10:00:00+02:00", "2024-07-01T10:00:00+02:00"},
      {"2024-03-01T07:00:00Z", "2024-02-29T23:00:00-08:00"},  // leap day
      {"2024-01-01T05:00:00Z", "2023-12-31T21:00:00-08:00"},  // year boundary
      // DST edges from 2007 on: second Sunday of March 10:00 UTC, first Sunday of November 09:00 UTC.
      {"2024-03-10T09:59:00Z", "2024-03-10T01:59:00-08:00"},
      {"2024-03-10T10:00:00Z", "2024-03-10T03:00:00-07:00"},
      {"2024-11-03T08:59:00Z", "2024-11-03T01:59:00-07:00"},
      {"2024-11-03T09:00:00Z", "2024-11-03T01:00:00-08:00"},
      // Before 2007: first Sunday of April to last Sunday of October.
      {"2005-04-03T10:30:00Z", "2005-04-03T03:30:00-07:00"},
      {"2005-03-20T10:30:00Z", "2005-03-20T02:30:00-08:00"},
      {"2005-10-30T08:30:00Z", "2005-10-30T01:30:00-07:00"},
      {"2005-10-30T09:30:00Z", "2005-10-30T01:30:00-08:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_log_date(c.in), c.out) << c.in;
}

TEST(GpxRules, SmallHelpers) {
  EXPECT_EQ(strip_type_prefix(" Geocache|Traditional Cache "), "Traditional Cache");
  EXPECT_EQ(strip_type_prefix("Waypoint|Parking Area"), "Parking Area");
  EXPECT_EQ(strip_type_prefix("geocache|X"), "geocache|X");
  EXPECT_EQ(strip_waypoint_type_prefix("Geocache|X"), "Geocache|X");
  EXPECT_EQ(parse_log_id(" 42 "), 42);
  EXPECT_EQ(parse_log_id("0"), std::nullopt);
  EXPECT_EQ(parse_log_id("-3"), std::nullopt);
  EXPECT_EQ(parse_log_id("12a"), std::nullopt);
  EXPECT_TRUE(is_found_log_type(" Webcam Photo Taken "));
  EXPECT_TRUE(is_found_log_type("ATTENDED"));
  EXPECT_FALSE(is_found_log_type("Found"));
  EXPECT_TRUE(is_found_waypoint(std::string("geocache FOUND"), std::nullopt));
  EXPECT_TRUE(is_found_waypoint(std::nullopt, std::string("Geocache|Unfound?")));
  EXPECT_FALSE(is_found_waypoint(std::string("Geocache"), std::string("Geocache|Traditional Cache")));
}

// ---- found logic ----

TEST(GpxFound, OwnFoundLogPicksEarliestAndSetsFound) {
  auto doc = parse(cache_wpt("GC1", "<groundspeak:logs>" + found_log("200", "2021-03-01T19:00:00Z", "ALICE") +
                                        found_log("100", "2020-01-01", "  alice ") +
                                        found_log("50", "2019-01-01", "Bob") + "</groundspeak:logs>"),
                   "  Alice ");
  const auto& c = only_cache(doc);
  EXPECT_TRUE(c.found);
  EXPECT_EQ(c.found_date, "2020-01-01");
  EXPECT_EQ(c.found_log_id, 100);
}

TEST(GpxFound, UnicodeCacherNameIsCompared) {
  auto doc = parse(
      cache_wpt("GC1", "<groundspeak:logs>" + found_log("7", "2020-05-05", "ÄRGER") + "</groundspeak:logs>"),
      "ärger");
  EXPECT_TRUE(only_cache(doc).found);
  EXPECT_EQ(only_cache(doc).found_log_id, 7);
}

TEST(GpxFound, TableOfFoundCases) {
  struct Case {
    const char* name;
    std::string wpt_extra;
    std::string logs;
    std::optional<std::string> cacher;
    bool found;
    std::optional<std::string> date;
    std::optional<std::int64_t> log_id;
  } cases[] = {
      {"sym says found", "<sym>Geocache Found</sym>", "", std::nullopt, true, std::nullopt, std::nullopt},
      {"type contains found", "<type>Geocache|Found</type>", "", std::nullopt, true, std::nullopt,
       std::nullopt},
      {"no cacher, one found log", "<sym>Geocache Found</sym>", found_log("5", "2024-07-01T19:30:00Z", "x"),
       std::nullopt, true, "2024-07-01T12:30:00-07:00", 5},
      {"no cacher, two found logs", "<sym>Geocache Found</sym>",
       found_log("5", "2024-07-01", "x") + found_log("6", "2024-07-02", "y"), std::nullopt, true,
       std::nullopt, std::nullopt},
      {"no cacher, not found, one found log", "", found_log("5", "2024-07-01", "x"), std::nullopt, false,
       std::nullopt, std::nullopt},
      {"cacher without own log", "<sym>Geocache Found</sym>", found_log("5", "2024-07-01", "x"), "me", true,
       std::nullopt, std::nullopt},
      {"cacher with own note only", "", found_log("5", "2024-07-01", "me", "Write note"), "me", false,
       std::nullopt, std::nullopt},
      {"explicit date alone",
       "<gsak:wptExtension><gsak:UserFound>2024-07-01</gsak:UserFound></gsak:wptExtension>", "", std::nullopt,
       false, "2024-07-01", std::nullopt},
      {"explicit date refined by same-day log",
       "<sym>Geocache Found</sym><extensions><found_date>2024-07-01</found_date></extensions>",
       found_log("5", "2024-07-01T19:30:00Z", "x"), std::nullopt, true, "2024-07-01T12:30:00-07:00", 5},
      {"explicit date kept against other day",
       "<sym>Geocache Found</sym><extensions><found_date>2024-07-01</found_date></extensions>",
       found_log("5", "2024-06-01T19:30:00Z", "x"), std::nullopt, true, "2024-07-01", 5},
      {"first passing explicit date counts",
       "<x><UserFound>garbage</UserFound><USERFOUND>2023-01-02</USERFOUND><found_date>2022-01-01</"
       "found_date></x>",
       "", std::nullopt, false, "2023-01-02", std::nullopt},
  };
  for (const auto& c : cases) {
    auto doc =
        parse(cache_wpt("GC1", "<groundspeak:logs>" + c.logs + "</groundspeak:logs>", c.wpt_extra), c.cacher);
    ASSERT_EQ(doc.caches.size(), 1u) << c.name;
    const auto& cache = doc.caches.front();
    EXPECT_EQ(cache.found, c.found) << c.name;
    EXPECT_EQ(cache.found_date, c.date) << c.name;
    EXPECT_EQ(cache.found_log_id, c.log_id) << c.name;
  }
}

// ---- caches ----

TEST(GpxCache, ReadsGroundspeakFields) {
  const std::string inner =
      "<groundspeak:name> Big Tree </groundspeak:name><groundspeak:placed_by>Bob</groundspeak:placed_by>"
      "<groundspeak:owner id=\" 77 \">Robert</groundspeak:owner><groundspeak:type>Traditional "
      "Cache</groundspeak:type>"
      "<groundspeak:difficulty>1.5</groundspeak:difficulty><groundspeak:terrain>x</groundspeak:terrain>"
      "<groundspeak:country>Germany</groundspeak:country><groundspeak:state>  </groundspeak:state>"
      "<groundspeak:short_description html=\"True\">&lt;b&gt;Hi&lt;/b&gt;</groundspeak:short_description>"
      "<groundspeak:long_description html=\" true\"><![CDATA[<p>Long & "
      "wide</p>]]></groundspeak:long_description>"
      "<groundspeak:encoded_hints>Under the root</groundspeak:encoded_hints>"
      "<groundspeak:attributes><groundspeak:attribute id=\" 7 \" inc=\"0\">No dogs</groundspeak:attribute>"
      "<groundspeak:attribute id=\"8\" inc=\"False\"/><groundspeak:attribute "
      "id=\"9\">Night</groundspeak:attribute>"
      "<groundspeak:attribute "
      "id=\"x1\">Bad</groundspeak:attribute><groundspeak:attribute>None</groundspeak:attribute>"
      "</groundspeak:attributes>"
      "<groundspeak:logs><groundspeak:log><groundspeak:type>Found it</groundspeak:type></groundspeak:log>"
      "<groundspeak:log><groundspeak:text encoded=\"TRUE\">Gur</groundspeak:text>"
      "<groundspeak:log_wpt lat=\" 52.1 \" lon=\"13.2\"/></groundspeak:log></groundspeak:logs>";
  const std::string extra =
      "<desc>desc text</desc><urlname>Url Name</urlname><sym>Geocache</sym><type>Geocache|Traditional "
      "Cache</type>"
      "<time>2010-05-06T00:00:00Z</time><ele>34.5</ele><url>https://coord.info/GC1</url>";
  auto doc = parse(cache_wpt("gc1ab", inner, extra));
  const auto& c = only_cache(doc);
  EXPECT_EQ(c.gc_code, "GC1AB");
  EXPECT_EQ(c.cache_id, "1");
  EXPECT_EQ(c.name, "Big Tree");
  EXPECT_EQ(c.cache_type, "Traditional Cache");
  EXPECT_EQ(c.container, "Not chosen");
  EXPECT_EQ(c.difficulty, 1.5);
  EXPECT_EQ(c.terrain, std::nullopt);
  EXPECT_EQ(c.placed_by, "Bob");
  EXPECT_EQ(c.owner, "Robert");
  EXPECT_EQ(c.owner_id, "77");
  EXPECT_EQ(c.country, "Germany");
  EXPECT_EQ(c.state, std::nullopt);
  EXPECT_EQ(c.short_description, "<b>Hi</b>");
  EXPECT_TRUE(c.short_description_html);
  EXPECT_EQ(c.long_description, "<p>Long & wide</p>");
  EXPECT_FALSE(c.long_description_html);
  EXPECT_EQ(c.encoded_hints, "Under the root");
  EXPECT_EQ(c.gpx_desc, "desc text");
  EXPECT_EQ(c.sym, "Geocache");
  EXPECT_EQ(c.placed_date, "2010-05-06");
  EXPECT_EQ(c.elevation, 34.5);
  EXPECT_EQ(c.url, "https://coord.info/GC1");
  EXPECT_TRUE(c.available);
  EXPECT_FALSE(c.archived);
  EXPECT_FALSE(c.user_flag.has_value());
  ASSERT_EQ(c.attributes.size(), 3u);
  EXPECT_EQ(c.attributes[0].attribute_id, 7);
  EXPECT_FALSE(c.attributes[0].inc);
  EXPECT_EQ(c.attributes[1].name, "Attribute #8");
  EXPECT_FALSE(c.attributes[1].inc);
  EXPECT_TRUE(c.attributes[2].inc);
  ASSERT_EQ(c.logs.size(), 2u);
  EXPECT_EQ(c.logs[0].log_id, "GC1AB__0");
  EXPECT_EQ(c.logs[0].gc_code, "GC1AB");
  EXPECT_EQ(c.logs[0].finder, "Unknown");
  EXPECT_EQ(c.logs[0].text, "");
  EXPECT_EQ(c.logs[1].log_id, "GC1AB__1");
  EXPECT_EQ(c.logs[1].log_type, "Write note");
  EXPECT_TRUE(c.logs[1].encoded);
  EXPECT_EQ(c.logs[1].log_lat, 52.1);
  EXPECT_EQ(c.logs[1].log_lon, 13.2);
}

TEST(GpxCache, DefaultsAndFallbacks) {
  // No name in the wpt: the code comes from the cache id; the name from urlname; the type from the wpt type.
  auto doc = parse(
      "<wpt lat=\"1\" lon=\"2\"><urlname>U</urlname><type>Geocache|Multi-cache</type>"
      "<groundspeak:cache id=\"12345\" available=\"false \" "
      "archived=\"TRUE\"><groundspeak:placed_by>P</groundspeak:placed_by>"
      "</groundspeak:cache><ele>9500</ele><link href=\" https://x/1 \"/><link href=\"https://x/2\"/></wpt>"
      "<wpt lat=\"1\" lon=\"2\"><groundspeak:cache available=\"FALSE\"/></wpt>");
  ASSERT_EQ(doc.caches.size(), 1u);
  EXPECT_EQ(doc.skipped, 1u);
  const auto& c = doc.caches[0];
  EXPECT_EQ(c.gc_code, "GC12345");
  EXPECT_EQ(c.name, "U");
  EXPECT_EQ(c.cache_type, "Multi-cache");
  EXPECT_EQ(c.owner, "P");
  EXPECT_TRUE(c.available);  // "false " with a blank is not false
  EXPECT_TRUE(c.archived);
  EXPECT_EQ(c.elevation, std::nullopt);
  EXPECT_EQ(c.url, "https://x/1");
}

TEST(GpxCache, ElementTextJoinsCommentsAndOpeningTextOfChildren) {
  auto doc = parse(
      cache_wpt("GC1", "<groundspeak:name>A<!--B--><i>C<b>x</b>D</i><?pi nothing?>E</groundspeak:name>"));
  EXPECT_EQ(only_cache(doc).name, "ABCE");
}

TEST(GpxCache, PlainWaypointBecomesCache) {
  auto doc = parse(
      "<wpt lat=\"35.9\" lon=\"-87.1\"><name>gcebb</name><desc>Mountain Bike Heaven by susy</desc>"
      "<url>http://www.geocaching.com/seek/cache_details.asp?ID=3771</url><urlname>Cache Details</urlname>"
      "<sym>geocache</sym></wpt>"
      "<wpt lat=\"1\" lon=\"1\"><name>X1</name><type>Geocache|Traditional Cache</type></wpt>"
      "<wpt lat=\"1\" lon=\"1\"><name>X2</name></wpt>");
  ASSERT_EQ(doc.caches.size(), 3u);
  EXPECT_EQ(doc.caches[0].gc_code, "GCEBB");
  EXPECT_EQ(doc.caches[0].name, "Cache Details");
  EXPECT_EQ(doc.caches[0].cache_type, "geocache");
  EXPECT_EQ(doc.caches[0].container, "Unknown");
  EXPECT_EQ(doc.caches[0].gpx_desc, "Mountain Bike Heaven by susy");
  EXPECT_EQ(doc.caches[1].cache_type, "Traditional Cache");
  EXPECT_EQ(doc.caches[2].cache_type, "Waypoint");
  EXPECT_EQ(doc.caches[2].name, "X2");
}

TEST(GpxCache, SkippedEntries) {
  struct Case {
    const char* name;
    std::string wpt;
  } cases[] = {
      {"decimal comma", "<wpt lat=\"52,5\" lon=\"13\"><name>GC1</name></wpt>"},
      {"no lat", "<wpt lon=\"13\"><name>GC1</name></wpt>"},
      {"NaN", "<wpt lat=\"NaN\" lon=\"13\"><name>GC1</name></wpt>"},
      {"infinite", "<wpt lat=\"inf\" lon=\"13\"><name>GC1</name></wpt>"},
      {"lat out of range", "<wpt lat=\"90.5\" lon=\"13\"><name>GC1</name></wpt>"},
      {"lon out of range", "<wpt lat=\"1\" lon=\"-180.01\"><name>GC1</name></wpt>"},
      {"no name, no cache", "<wpt lat=\"1\" lon=\"1\"><desc>x</desc></wpt>"},
      {"no name, cache without id", "<wpt lat=\"1\" lon=\"1\"><groundspeak:cache id=\" \"/></wpt>"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.wpt + "<wpt lat=\"-90\" lon=\"180\"><name>GC2</name></wpt>");
    EXPECT_EQ(doc.skipped, 1u) << c.name;
    ASSERT_EQ(doc.caches.size(), 1u) << c.name;
    EXPECT_EQ(doc.caches[0].gc_code, "GC2");
  }
}

// ---- additional waypoints ----

TEST(GpxWaypoint, ParentsAndPrefixes) {
  struct Case {
    const char* name;
    std::string wpt;
    std::string code, parent, prefix, type, wp_name;
  } cases[] = {
      {"waypoint type",
       "<wpt lat=\"1\" lon=\"2\"><name>PK2ABCD</name><desc>Parking</desc><type>Waypoint|Parking "
       "Area</type></wpt>",
       "PK2ABCD", "GC2ABCD", "PK", "Parking Area", "Parking"},
      {"lower-case code",
       "<wpt lat=\"1\" lon=\"2\"><name>pk2abcd</name><type>waypoint|Parking Area</type></wpt>", "pk2abcd",
       "GC2ABCD", "pk", "waypoint|Parking Area", "pk2abcd"},
      {"wpt.aspx url",
       "<wpt lat=\"1\" "
       "lon=\"2\"><name>S1XYZ</name><urlname>Stage</urlname><type>Stage</type><url>https://x/WPT.ASPX?id=1</"
       "url></wpt>",
       "S1XYZ", "GCXYZ", "S1", "Stage", "Stage"},
      {"short code", "<wpt lat=\"1\" lon=\"2\"><name>ab</name><sym>Flag</sym><type>Waypoint|</type></wpt>",
       "ab", "AB", "", "", "ab"},
      {"gsak parent",
       "<wpt lat=\"1\" lon=\"2\"><name>FN12345</name><sym>Final Location</sym><extensions><gsak:wptExtension>"
       "<gsak:Parent> gc77 </gsak:Parent></gsak:wptExtension></extensions></wpt>",
       "FN12345", "GC77", "FN", "Final Location", "FN12345"},
      {"empty parent falls back",
       "<wpt lat=\"1\" lon=\"2\"><name>FN12345</name><type>Waypoint|Final Location</type>"
       "<x><parent> </parent><parent>GC9</parent></x></wpt>",
       "FN12345", "GC12345", "FN", "Final Location", "FN12345"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.wpt);
    ASSERT_EQ(doc.waypoints.size(), 1u) << c.name;
    const auto& w = doc.waypoints[0];
    EXPECT_EQ(w.code, c.code) << c.name;
    EXPECT_EQ(w.parent_gc_code, c.parent) << c.name;
    EXPECT_EQ(w.prefix, c.prefix) << c.name;
    EXPECT_EQ(w.waypoint_type, c.type) << c.name;
    EXPECT_EQ(w.name, c.wp_name) << c.name;
  }
}

// ---- corrected coordinates and GSAK extension ----

TEST(GpxCorrected, ExtensionElements) {
  struct Case {
    const char* name;
    std::string ext;
    bool corrected;
    std::optional<double> orig_lat, orig_lon;
  } cases[] = {
      {"LatBeforeCorrect",
       "<gsak:LatBeforeCorrect>52.1</gsak:LatBeforeCorrect><gsak:LonBeforeCorrect>13.1</"
       "gsak:LonBeforeCorrect>",
       true, 52.1, 13.1},
      {"last LatBeforeCorrect wins",
       "<LatBeforeCorrect>1</LatBeforeCorrect><latbeforecorrect>2</latbeforecorrect><LatBeforeCorrect>x</"
       "LatBeforeCorrect>",
       true, 2, std::nullopt},
      {"has_corrected_coords yes", "<has_corrected_coords>yes</has_corrected_coords>", false, std::nullopt,
       std::nullopt},
      {"has_corrected_coords 1", "<has_corrected_coords>1</has_corrected_coords>", true, std::nullopt,
       std::nullopt},
      {"IsCorrected TRUE", "<gsak:IsCorrected>TRUE</gsak:IsCorrected>", true, std::nullopt, std::nullopt},
      {"userdefined false", "<userdefined>false</userdefined><corrected>0</corrected>", false, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto doc = parse(cache_wpt("GC1", "", "<extensions>" + c.ext + "</extensions>"));
    const auto& cache = only_cache(doc);
    EXPECT_EQ(cache.has_corrected_coords, c.corrected) << c.name;
    EXPECT_EQ(cache.orig_lat, c.orig_lat) << c.name;
    EXPECT_EQ(cache.orig_lon, c.orig_lon) << c.name;
  }
}

TEST(GpxCorrected, GsakFavoritesAndNote) {
  struct Case {
    std::string ext;
    std::optional<std::int64_t> fav;
    std::optional<std::string> note;
  } cases[] = {
      {"<gsak:FavPoints> 12 </gsak:FavPoints><gsak:GcNote> my note </gsak:GcNote>", 12, "my note"},
      {"<gsak:FavPoints>-1</gsak:FavPoints><favorite_points>5</favorite_points>", std::nullopt, std::nullopt},
      {"<favorite_points>1.5</favorite_points>", std::nullopt, std::nullopt},
      {"<gsak:GcNote> </gsak:GcNote><GCNOTE>second</GCNOTE>", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto doc = parse(cache_wpt(
        "GC1", "", "<extensions><gsak:wptExtension>" + c.ext + "</gsak:wptExtension></extensions>"));
    EXPECT_EQ(only_cache(doc).favorite_points, c.fav) << c.ext;
    EXPECT_EQ(only_cache(doc).personal_note, c.note) << c.ext;
  }
}

TEST(GpxCorrected, WaypointsMarkTheirCaches) {
  auto wp = [](const std::string& code, const std::string& desc, const std::string& cmt,
               const std::string& lat) {
    return "<wpt lat=\"" + lat + "\" lon=\"7\"><name>" + code + "</name><desc>" + desc + "</desc><cmt>" +
           cmt + "</cmt><type>Waypoint|Reference Point</type></wpt>";
  };
  auto doc = parse(cache_wpt("GCAAA", "") + cache_wpt("GCBBB", "") + cache_wpt("GCCCC", "") +
                   cache_wpt("GCDDD", "") + wp("OCAAA", "ORIGINAL Coordinates", "", "10") +
                   wp("O2AAA", "Original Coordinates", "", "11") +
                   wp("KKBBB", "Die korrigierte Koordinaten", "", "12") +
                   wp("CCCCC", "Final", "These are Corrected Coordinates", "13") +
                   wp("XXDDD", "Parking", "", "14") + wp("CCZZZ", "corrected coordinates", "", "15"));
  ASSERT_EQ(doc.caches.size(), 4u);
  EXPECT_EQ(doc.waypoints.size(), 6u);
  EXPECT_TRUE(doc.caches[0].has_corrected_coords);
  EXPECT_EQ(doc.caches[0].orig_lat, 10);
  EXPECT_EQ(doc.caches[0].orig_lon, 7);
  EXPECT_TRUE(doc.caches[1].has_corrected_coords);
  EXPECT_EQ(doc.caches[1].orig_lat, std::nullopt);
  EXPECT_TRUE(doc.caches[2].has_corrected_coords);
  EXPECT_FALSE(doc.caches[3].has_corrected_coords);
}

// ---- documents ----

TEST(GpxDocumentRead, NamespacesByteOrderMarksAndNesting) {
  const std::string text =
      "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><g:gpx xmlns:g=\"urn:x\">"
      "<g:wpt lat=\"1\" lon=\"1\"><g:name>GC1</g:name></g:wpt><Wpt lat=\"1\" lon=\"1\"><name>GC2</name></Wpt>"
      "<rte><rtept lat=\"1\" lon=\"1\"><name>GC3</name></rtept></rte>"
      "<other><wpt lat=\"1\" lon=\"1\"><name>GC4</name><wpt lat=\"2\" "
      "lon=\"2\"><name>GC5</name></wpt></wpt></other>"
      "</g:gpx>";
  auto doc = parse_gpx_text(text, std::nullopt);
  ASSERT_EQ(doc.caches.size(), 3u);
  EXPECT_EQ(doc.caches[0].gc_code, "GC1");
  EXPECT_EQ(doc.caches[1].gc_code, "GC4");
  EXPECT_EQ(doc.caches[2].gc_code, "GC5");
}

TEST(GpxDocumentRead, EmptyGpxGivesEmptyDocument) {
  auto doc = parse_gpx_text("<gpx/>", std::nullopt);
  EXPECT_TRUE(doc.caches.empty());
  EXPECT_TRUE(doc.waypoints.empty());
  EXPECT_EQ(doc.skipped, 0u);
}

TEST(GpxDocumentRead, EncodingDeclarationDoesNotChangeTheText) {
  auto doc = parse_gpx_text(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" lon=\"1\"><name>GC1</name>"
      "<urlname>Québec</urlname></wpt></gpx>",
      std::nullopt);
  EXPECT_EQ(only_cache(doc).name, "Québec");
}

TEST(GpxDocumentRead, RefusedDocuments) {
  const std::string invalid = "Ungültiges GPX/XML-Format: ";
  struct Case {
    const char* name;
    std::string text;
    std::string prefix;
  } cases[] = {
      {"doctype", "<?xml version=\"1.0\"?>\n<!-- x --><!DOCTYPE gpx [<!ENTITY a \"b\">]><gpx>&a;</gpx>",
       invalid},
      {"doctype after bom", "\xEF\xBB\xBF<!DOCTYPE gpx><gpx/>", invalid},
      {"undeclared element prefix", "<gpx><x:wpt lat=\"1\" lon=\"1\"><name>GC1</name></x:wpt></gpx>",
       invalid},
      {"undeclared attribute prefix", "<gpx><wpt x:lat=\"1\" lon=\"1\"/></gpx>", invalid},
      {"unknown entity", "<gpx><wpt lat=\"1\" lon=\"1\"><name>&nbsp;</name></wpt></gpx>", invalid},
      {"two roots", "<gpx/><gpx/>", invalid},
      {"empty", "", invalid},
      {"only bom and blanks", "\xEF\xBB\xBF  \n", invalid},
      {"unclosed", "<gpx><wpt lat=\"1\" lon=\"1\">", invalid},
      {"invalid utf-8", "<gpx><wpt lat=\"1\" lon=\"1\"><name>G\xC3\x28</name></wpt></gpx>",
       "Datei '<memory>' konnte nicht gelesen werden: "},
      {"latin-1 byte",
       "<gpx><name>Qu\xE9"
       "bec</name></gpx>",
       "Datei '<memory>' konnte nicht gelesen werden: "},
      {"truncated utf-8 at end", "<gpx/>\xE2\x82", "Datei '<memory>' konnte nicht gelesen werden: "},
  };
  for (const auto& c : cases) {
    const auto error = parse_error(c.text);
    EXPECT_TRUE(error.starts_with(c.prefix)) << c.name << ": " << error;
    EXPECT_GT(error.size(), c.prefix.size()) << c.name;
  }
}

TEST(GpxDocumentRead, PredefinedEntitiesAndCharacterReferencesAreResolved) {
  auto doc = parse(
      "<wpt lat=\"1\" lon=\"1\"><name>GC1</name><urlname>&lt;a&gt; &amp; &quot;&apos; "
      "&#233;&#x20AC;</urlname></wpt>");
  EXPECT_EQ(only_cache(doc).name, "<a> & \"' é€");
}

TEST(GpxDocumentRead, MissingFileGivesReadError) {
  try {
    parse_gpx_document("/nonexistent/x.gpx", std::nullopt);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.text()),
              "Datei '/nonexistent/x.gpx' konnte nicht gelesen werden: No such file or directory");
  }
}

TEST(GpxDocumentRead, LargeFileStreamsAcrossChunks) {
  // Multi-byte characters and byte order marks split across the 64 KiB read chunks.
  testing::TempDir dir;
  const auto path = dir / "big.gpx";
  std::ofstream out(path, std::ios::binary);
  out << "\xEF\xBB\xBF<gpx>";
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    out << "<wpt lat=\"1\" lon=\"1\"><name>GC" << i << "</name><urlname>é€𝄞 Ünïcödé " << i
        << "</urlname></wpt>\n";
  }
  out << "</gpx>";
  out.close();
  auto doc = parse_gpx_document(path, std::nullopt);
  ASSERT_EQ(doc.caches.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(doc.caches[n - 1].name, "é€𝄞 Ünïcödé " + std::to_string(n - 1));
}

}  // namespace
}  // namespace trevanto::import
