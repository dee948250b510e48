// A small cache database as SQL, with the records the read commands must answer for it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace trevanto::testing::seed {

using nlohmann::ordered_json;

// GC1: every column filled, 3 attributes (one the needs-maintenance one, negated), logs of several
// types, 2 waypoints. GC2: bare row with nothing attached.
inline constexpr const char* kSeed = R"sql(
INSERT INTO caches (id, gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points,
  lat, lon, elevation, has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date,
  country, state, available, archived, found, found_date, found_log_id, short_description,
  short_description_html, long_description, long_description_html, encoded_hints, url, gpx_desc, sym,
  user_data_1, user_data_2, user_data_3, user_data_4, user_flag, personal_note, imported_at)
VALUES (7, 'GC1', '1234', 'Der "Schatz"', 'Traditional Cache', 'Small', 1.5, 2, 12,
  48.1375, 11.575, 519.5, 1, 48.0, 11.5, 'Placer', 'Owner', 'o1', '2020-01-02',
  'Germany', 'Bayern', 1, 0, 1, '2024-05-01', 99, 'short',
  1, 'long', 0, 'hint', 'https://coord.info/GC1', 'GC1 by Owner', 'Geocache',
  'u1', NULL, 'u3', NULL, 1, 'note', '2024-06-01 10:00:00');
INSERT INTO caches (id, gc_code, name, lat, lon, imported_at) VALUES (8, 'GC2', 'Bare', -33.5, 151, '2024-06-02 00:00:00');
INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES
  ('GC1', 42, 0, 'Needs maintenance'), ('GC1', 1, 1, 'Dogs'), ('GC1', 6, 1, 'Available at all times');
INSERT INTO cache_logs (id, log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon) VALUES
  (1, 'L1', 'GC1', '2024-05-03T10:00:00Z', 'Didn''t find it', 'Anna', 'a1', 'nope', 0, NULL, NULL),
  (2, 'L2', 'GC1', '2024-05-02', 'DNF', 'Ben', NULL, 'no', 1, 48.1, 11.5),
  (3, 'L3', 'GC1', '2024-05-01', 'Write note', 'Cleo', NULL, 'note', 0, NULL, NULL),
  (4, 'L4', 'GC1', '2024-04-30T08:00:00', ' found it ', 'Dora', NULL, 'tftc', 0, NULL, NULL),
  (5, 'L5', 'GC1', '2024-04-29', 'Didn''t find it', 'Emil', NULL, 'no', 0, NULL, NULL);
INSERT INTO waypoints (id, code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url) VALUES
  (1, 'PK0001', 'GC1', 'PK', 'Parking', 'Parking Area', 48.13, 11.57, 'free', NULL),
  (2, 'S10001', 'GC1', 'S1', 'Stage 1', 'Physical Stage', 48.14, 11.58, NULL, 'https://x'),
  (3, 'XX0001', 'gc1', 'XX', 'Other case', 'Waypoint', 1, 2, NULL, NULL);
)sql";

// The parameter switches just the three long texts and the order of the attributes; the rest is
// the same in both answers.
inline ordered_json expected_gc1(bool in_list) {
  ordered_json j;
  // An ordered_json keeps keys in the order they are assigned, and expect_record compares that
  // order. Moving a line here changes what the test demands.
  j["id"] = 7;
  j["gcCode"] = "GC1";
  j["cacheId"] = "1234";
  j["name"] = "Der \"Schatz\"";
  j["cacheType"] = "Traditional Cache";
  j["container"] = "Small";
  j["difficulty"] = 1.5;
  // Stored as the integer 2 in the SQL; the JSON comparison treats 2 and 2.0 as equal.
  j["terrain"] = 2.0;
  j["favoritePoints"] = 12;
  j["lat"] = 48.1375;
  j["lon"] = 11.575;
  j["elevation"] = 519.5;
  // The database holds 0 and 1 for flags, and the record must have real booleans.
  j["hasCorrectedCoords"] = true;
  j["origLat"] = 48.0;
  j["origLon"] = 11.5;
  j["placedBy"] = "Placer";
  j["owner"] = "Owner";
  j["ownerId"] = "o1";
  j["placedDate"] = "2020-01-02";
  j["country"] = "Germany";
  j["state"] = "Bayern";
  j["available"] = true;
  j["archived"] = false;
  j["found"] = true;
  j["foundDate"] = "2024-05-01";
  j["foundLogId"] = 99;
  // The list leaves out the long texts but keeps their keys, with null as the value.
  j["shortDescription"] = in_list ? ordered_json(nullptr) : ordered_json("short");
  // The flag is reported as stored even in the list, where the text it describes is null.
  j["shortDescriptionHtml"] = true;
  j["longDescription"] = in_list ? ordered_json(nullptr) : ordered_json("long");
  j["longDescriptionHtml"] = false;
  j["encodedHints"] = "hint";
  j["url"] = "https://coord.info/GC1";
  j["gpxDesc"] = in_list ? ordered_json(nullptr) : ordered_json("GC1 by Owner");
  j["sym"] = "Geocache";
  j["importedAt"] = "2024-06-01 10:00:00";
  // The seed has three waypoints, but the third has the parent "gc1" and does not count.
  j["waypointCount"] = 2;
  j["logCount"] = 5;
  // Counts the negated attribute as well.
  j["attributeCount"] = 3;
  // The list keeps the rows' order; the single cache sorts set attributes first, then by name.
  j["attributes"] =
      in_list
          ? ordered_json::parse(
                R"([{"attributeId":42,"inc":false},{"attributeId":1,"inc":true},{"attributeId":6,"inc":true}])")
          : ordered_json::parse(
                R"([{"attributeId":6,"inc":true},{"attributeId":1,"inc":true},{"attributeId":42,"inc":false}])");
  j["userData1"] = "u1";
  j["userData2"] = nullptr;
  j["userData3"] = "u3";
  j["userData4"] = nullptr;
  j["userFlag"] = true;
  j["personalNote"] = "note";
  // All five logs, newest first. Dates are cut to ten bytes, so 2024-05-03T10:00:00Z becomes
  // 2024-05-03, while the type stays as stored, blanks of " found it " included.
  j["recentLogs"] = ordered_json::parse(R"([
    {"logType":"Didn't find it","logDate":"2024-05-03","finder":"Anna"},
    {"logType":"DNF","logDate":"2024-05-02","finder":"Ben"},
    {"logType":"Write note","logDate":"2024-05-01","finder":"Cleo"},
    {"logType":" found it ","logDate":"2024-04-30","finder":"Dora"},
    {"logType":"Didn't find it","logDate":"2024-04-29","finder":"Emil"}])");
  // Comes from L4: its type is recognized as a find in spite of the blanks around it.
  j["lastFoundDate"] = "2024-04-30";
  j["lastLogDate"] = "2024-05-03";
  // L1 and L2 count; the find L4 ends the streak before the older failure L5 is reached.
  j["consecutiveDnfCount"] = 2;
  // Attribute 42 is present, but with inc 0, and no log asks for maintenance.
  j["hasNeedsMaintenance"] = false;
  return j;
}

inline ordered_json expected_gc2() {
  // Shows what a row with just id, code, name, position and import date turns into: type and
  // container read "Unknown", available is true, other flags are false, counts are zero and the
  // remaining fields are null or empty arrays. The longitude 151 equals the stored real number in
  // the comparison.
  return ordered_json::parse(R"({"id":8,"gcCode":"GC2","cacheId":null,"name":"Bare","cacheType":"Unknown",
    "container":"Unknown","difficulty":null,"terrain":null,"favoritePoints":null,"lat":-33.5,"lon":151,
    "elevation":null,"hasCorrectedCoords":false,"origLat":null,"origLon":null,"placedBy":null,"owner":null,
    "ownerId":null,"placedDate":null,"country":null,"state":null,"available":true,"archived":false,
    "found":false,"foundDate":null,"foundLogId":null,"shortDescription":null,"shortDescriptionHtml":false,
    "longDescription":null,"longDescriptionHtml":false,"encodedHints":null,"url":null,"gpxDesc":null,
    "sym":null,"importedAt":"2024-06-02 00:00:00","waypointCount":0,"logCount":0,"attributeCount":0,
    "attributes":[],"userData1":null,"userData2":null,"userData3":null,"userData4":null,"userFlag":false,
    "personalNote":null,"recentLogs":[],"lastFoundDate":null,"lastLogDate":null,"consecutiveDnfCount":0,
    "hasNeedsMaintenance":false})");
}

// Key order matters: compares the key lists, then the values.
inline void expect_record(const ordered_json& actual, const ordered_json& expected) {
  // The keys are collected separately, so that a missing, extra or misplaced field is reported as
  // a difference of two lists.
  std::vector<std::string> actual_keys, expected_keys;
  for (auto& [key, value] : actual.items()) actual_keys.push_back(key);
  for (auto& [key, value] : expected.items()) expected_keys.push_back(key);
  // Leaves this function on a mismatch, though not the calling test. The loop below depends on it,
  // because reading a missing key from a const JSON object is undefined.
  ASSERT_EQ(actual_keys, expected_keys);
  // Checks go on after a difference, and each one names its key, so one run shows all the wrong
  // fields.
  for (auto& [key, value] : expected.items()) EXPECT_EQ(actual[key], value) << key;
}

}  // namespace trevanto::testing::seed
