/*
 * Pins down how JSON arguments become edit request structs, and the exact error texts when they do
 * not. Test text is parsed into a JsonNode that keeps repeated keys, then goes to one of four
 * deserializers, which fill an output struct or return false with a message. One test runs a table
 * of inputs for the messages, the next looks at the values and defaults that arrive, and the last
 * goes up to the command level, where argument and command name are put in front of the message.
 */
#include "db/edit_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/cache_db_harness.h"

namespace trevanto::db {
namespace {

// Throws on malformed JSON, so a typing error in a test is not taken for a rejection by the reader
// under test.
util::JsonNode node(const std::string& text) {
  std::string error;
  auto parsed = util::parse_strict_json(text, &error);
  if (!parsed) throw std::runtime_error("bad test JSON: " + error);
  return *parsed;
}

// Has no braces, so that cache_with can append further members. It holds enough fields to be
// accepted as it stands.
constexpr const char* kMinimalCache =
    R"("gcCode":"GC1","name":"n","cacheType":"t","container":"c","lat":1,"lon":2,"available":true,"archived":false,"found":false)";

// extra must be empty or begin with a comma: passing ,"name":"again" gives an object with name in
// it twice, which is how the duplicate case is built.
std::string cache_with(const std::string& extra) { return std::string("{") + kMinimalCache + extra + "}"; }

// json is a std::string because many cases are put together at run time; error is compared as a
// whole text, not as a part.
struct ReaderCase {
  const char* record;  // "cache", "bulk", "waypoint", "attribute"
  std::string json;
  const char* error;  // nullptr: accepted
};

// Drops the filled struct, since the table is only about acceptance and messages. A record that is
// none of the three kinds named here goes to the waypoint reader.
bool read(const ReaderCase& c, std::string& error) {
  std::string kind = c.record;
  if (kind == "cache") {
    UpdateGeocache out;
    return deserialize_update_geocache(node(c.json), out, error);
  }
  if (kind == "bulk") {
    BulkUpdateCachesRequest out;
    return deserialize_bulk_update_request(node(c.json), out, error);
  }
  if (kind == "attribute") {
    UpdateCacheAttribute out;
    return deserialize_update_cache_attribute(node(c.json), out, error);
  }
  SaveWaypointRequest out;
  return deserialize_save_waypoint_request(node(c.json), out, error);
}

// Left without its closing brace on purpose: a case adds "}" or more members and then "}".
constexpr const char* kWaypoint =
    R"({"code":"","parentGcCode":"GC1","prefix":"","name":"","waypointType":"","lat":1.5,"lon":2)";

// Whole numbers are accepted for floating-point fields, but not the reverse. 9223372036854775808
// is one above the largest i64, so it is an invalid value, while 12.5 is an invalid type. A wrong
// type is reported when its value is read, so a bad lat wins over the lon missing after it.
// Records may also come as arrays in field order: for bulk, 13 of 18 elements pass because the
// last five have defaults, but 3 fail as the fifth is an optional text.
TEST(EditRequests, ReaderMessages) {
  const ReaderCase cases[] = {
      {"cache", cache_with(""), nullptr},
      {"cache", cache_with(R"(,"id":5,"unknown":{"x":[1]})"), nullptr},
      {"cache", R"({"name":"n"})", "missing field `gcCode`"},
      {"cache", cache_with(R"(,"name":"again")"), "duplicate field `name`"},
      {"cache", cache_with(R"(,"userFlag":null)"), "invalid type: null, expected a boolean"},
      {"cache", cache_with(R"(,"favoritePoints":12.5)"), "invalid type: floating point `12.5`, expected i64"},
      {"cache", cache_with(R"(,"favoritePoints":9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"cache", cache_with(R"(,"difficulty":2)"), nullptr},
      {"cache", R"({"gcCode":"GC1","name":"n","cacheType":"t","container":"c","lat":"52.1"})",
       "invalid type: string \"52.1\", expected f64"},
      {"cache", cache_with(R"(,"attributes":{})"), "invalid type: map, expected a sequence"},
      {"cache", cache_with(R"(,"attributes":[{"attributeId":1,"inc":true}])"), "missing field `name`"},
      {"cache", cache_with(R"(,"attributes":[5])"),
       "invalid type: integer `5`, expected struct UpdateCacheAttribute"},
      {"cache", cache_with(R"(,"attributes":[[1,true,"a"]])"), nullptr},
      {"cache", cache_with(R"(,"attributes":[[1,true]])"),
       "invalid length 2, expected struct UpdateCacheAttribute with 3 elements"},
      {"cache", cache_with(R"(,"owner":7)"), "invalid type: integer `7`, expected a string"},
      {"cache",
       R"({"gcCode":"GC1","name":"n","cacheType":"t","container":"c","lat":1,"lon":2,"available":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"cache", "\"GC1\"", "invalid type: string \"GC1\", expected struct UpdateGeocache"},
      {"cache", "null", "invalid type: null, expected struct UpdateGeocache"},
      {"cache",
       R"(["GC1","n","t","c",null,null,null,1,2,null,false,null,null,null,null,true,false,false,false,null,null,null,null,null,null,null,null,null,null,null])",
       nullptr},
      {"cache", R"(["GC1","n","t","c"])",
       "invalid length 4, expected struct UpdateGeocache with 30 elements"},
      {"cache",
       R"(["GC1","n","t","c",null,null,null,1,2,null,false,null,null,null,null,true,false,false,false,null,null,null,null,null,null,null,null,null,null,null,1])",
       "invalid length 31, expected fewer elements in array"},
      {"attribute", R"({"attributeId":1,"inc":true,"name":"x","name":"y"})", "duplicate field `name`"},
      {"attribute", R"({"attributeId":-3,"inc":false,"name":""})", nullptr},
      {"bulk", R"({"gcCodes":["GC1"]})", nullptr},
      {"bulk", R"({})", "missing field `gcCodes`"},
      {"bulk", R"({"gcCodes":"GC1"})", "invalid type: string \"GC1\", expected a sequence"},
      {"bulk", R"({"gcCodes":["GC1",2]})", "invalid type: integer `2`, expected a string"},
      {"bulk", R"({"gcCodes":[],"setFound":null})", "invalid type: null, expected a boolean"},
      // Trailing flags with a default may be left off, optional texts may not.
      {"bulk", R"([["GC1"],true,"x",false,null,false,null,false,null,true,true,false,null])", nullptr},
      {"bulk", R"([["GC1"],true,"x"])",
       "invalid length 3, expected struct BulkUpdateCachesRequest with 18 elements"},
      {"bulk", "7", "invalid type: integer `7`, expected struct BulkUpdateCachesRequest"},
      {"waypoint", std::string(kWaypoint) + "}", nullptr},
      {"waypoint", std::string(kWaypoint) + R"(,"originalCode":null,"comment":null})", nullptr},
      {"waypoint", R"({"code":"","parentGcCode":"GC1","prefix":"","name":"","waypointType":"","lon":2})",
       "missing field `lat`"},
      {"waypoint", std::string(kWaypoint) + R"(,"code":"X"})", "duplicate field `code`"},
      {"waypoint", std::string(kWaypoint) + R"(,"url":false})",
       "invalid type: boolean `false`, expected a string"},
      {"waypoint", R"([null,"","GC1","","","",1,2])",
       "invalid length 8, expected struct SaveWaypointRequest with 10 elements"},
      {"waypoint", "[]", "invalid length 0, expected struct SaveWaypointRequest with 10 elements"},
  };
  for (const ReaderCase& c : cases) {
    std::string error;
    bool ok = read(c, error);
    // A null error means the case must be accepted; the reader's message is then printed only if
    // it was refused.
    if (c.error) {
      EXPECT_FALSE(ok) << c.json;
      EXPECT_EQ(error, c.error) << c.json;
    } else {
      EXPECT_TRUE(ok) << c.json << ": " << error;
    }
  }
}

TEST(EditRequests, ValuesAndDefaults) {
  UpdateGeocache cache;
  std::string error;
  ASSERT_TRUE(deserialize_update_geocache(node(cache_with(R"(,"difficulty":2,"owner":"","attributes":[])")),
                                          cache, error));
  // The JSON integer 2 arrives as a floating-point value.
  EXPECT_EQ(cache.difficulty, 2.0);
  EXPECT_FALSE(cache.has_corrected_coords);
  EXPECT_FALSE(cache.user_flag);
  EXPECT_EQ(cache.owner, "");  // an empty text stays a text
  // An empty list and an absent one must stay distinct: here the caller sent a list with nothing
  // in it.
  ASSERT_TRUE(cache.attributes.has_value());
  EXPECT_TRUE(cache.attributes->empty());
  // Reads into the same struct again, so the list left from the first read has to be cleared and
  // not just skipped.
  ASSERT_TRUE(deserialize_update_geocache(node(cache_with("")), cache, error));
  EXPECT_FALSE(cache.attributes.has_value());  // absent: attributes are kept

  BulkUpdateCachesRequest bulk;
  // Only the flags that were sent become true; available needs setStatus beside it here, while
  // archived and setFound fall back to false.
  ASSERT_TRUE(deserialize_bulk_update_request(
      node(R"({"gcCodes":["a","b"],"setStatus":true,"available":true})"), bulk, error));
  EXPECT_EQ(bulk.gc_codes, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(bulk.set_status);
  EXPECT_TRUE(bulk.available);
  EXPECT_FALSE(bulk.archived);
  EXPECT_FALSE(bulk.set_found);

  SaveWaypointRequest waypoint;
  // The array form, in field order: original code first, then code, parent, prefix, name, type,
  // the two coordinates, comment and url. The null at the end becomes an absent url, and the
  // coordinates -90 and 180 pass unchanged.
  ASSERT_TRUE(deserialize_save_waypoint_request(
      node(R"(["wp1"," code ","GC1","PK","n","t",-90,180,"c",null])"), waypoint, error));
  EXPECT_EQ(waypoint.original_code, "wp1");
  EXPECT_EQ(waypoint.code, " code ");  // the reader does not trim
  EXPECT_EQ(waypoint.lat, -90);
  EXPECT_EQ(waypoint.comment, "c");
  EXPECT_FALSE(waypoint.url.has_value());
}

// The command wrapper reads the argument as sent: a repeated key is seen even though the parsed
// arguments keep only one.
TEST(EditRequests, ArgumentErrorsNameTheArgumentAndCommand) {
  testing::CacheDbHarness h;
  app::Call call;
  call.name = "update_cache";
  // name occurs once in kMinimalCache and once more after it, so only the raw text shows the
  // repetition.
  call.args_text = std::string(R"({"data":{)") + kMinimalCache + R"(,"name":"twice"}})";
  // nlohmann::json keeps a single value per key, so nothing in args hints at the duplicate. A
  // reader that used args instead of args_text would accept this call.
  call.args = nlohmann::json::parse(call.args_text);
  try {
    // Called directly, because h.call takes a JSON object, which could not carry the repeated key.
    read_update_geocache_arg(call);
    FAIL() << "accepted";
  } catch (const Error& error) {
    EXPECT_STREQ(error.text(), "invalid args `data` for command `update_cache`: duplicate field `name`");
  }
  // With no data key at all the message keeps the same prefix, but its second half comes from the
  // argument lookup and not from a field reader.
  auto missing = h.call("update_cache", nlohmann::json::object());
  EXPECT_EQ(missing.text,
            "invalid args `data` for command `update_cache`: command update_cache missing required key data");
  // The inner list becomes the JSON array [1], so the complaint is about the element's type and
  // not about the list.
  auto bad = h.call("bulk_update_caches", {{"request", {{"gcCodes", {1}}}}});
  EXPECT_EQ(bad.text,
            "invalid args `request` for command `bulk_update_caches`: invalid type: integer `1`, expected a "
            "string");
}

}  // namespace
}  // namespace trevanto::db
