#include "db/cache_list_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

#include "db/cache_record.h"
#include "support/cache_list_reader.h"
#include "util/json.h"

namespace trevanto::db {
namespace {

using testing::read_cache_list_columns;

// Records that use every kind of field: nulls and values, -0, integers beyond int32 and float64's exact
// range, numbers JSON cannot hold, empty and non-ASCII texts, empty and full lists, texts shared between
// records.
std::vector<CacheRecord> varied_records() {
  std::vector<CacheRecord> records(4);
  CacheRecord& full = records[0];
  full.id = std::numeric_limits<std::int64_t>::max();
  full.gc_code = "GC1";
  full.cache_id = "123";
  full.name = "Mühle \"am\" Bach 🌲\\/\t\u2028";
  full.cache_type = "Traditional Cache";
  full.difficulty = 1.5;
  full.terrain = -0.0;
  full.favorite_points = std::numeric_limits<std::int64_t>::min();
  full.lat = -0.0;
  full.lon = 1e300;
  full.elevation = std::numeric_limits<double>::infinity();
  full.has_corrected_coords = true;
  full.orig_lat = std::nan("");
  full.waypoint_count = std::numeric_limits<std::uint64_t>::max();
  full.log_count = 2147483648u;
  full.attributes = {{42, true}, {1, false}};
  full.recent_logs = {{"Found it", "2024-01-01", "Zoë"}, {"Didn't find it", "", ""}};
  full.personal_note = "";
  full.last_found_date = "2024-01-01";
  full.found = true;
  CacheRecord& second = records[1];
  second.id = -1;
  second.gc_code = "GC2";
  second.name = "Mühle \"am\" Bach 🌲\\/\t\u2028";  // the same text again
  second.cache_type = "Traditional Cache";
  second.lat = 48.123456789012345;
  second.lon = -11.5;
  second.recent_logs = {{"Found it", "2024-01-01", "Zoë"}};
  records[2].gc_code = "GC3";
  records[2].user_data_1 = std::string("nul \0 inside", 12);
  records[3].gc_code = "GC4";  // every optional field null, every list empty
  return records;
}

std::string json_of(const std::vector<CacheRecord>& records) {
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) text += ',';
    serialize_cache_detail(records[i], text);
  }
  return text + "]";
}

TEST(CacheListColumns, ReadsBackAsTheJsonFormInKeyOrder) {
  const auto records = varied_records();
  for (std::size_t count = 0; count <= records.size(); ++count) {
    SCOPED_TRACE(count);
    std::vector<CacheRecord> some(records.begin(), records.begin() + count);
    CacheListColumns columns;
    for (const auto& record : some) columns.add(record);
    EXPECT_EQ(columns.count(), count);
    std::string part = columns.finish();
    EXPECT_EQ(columns.count(), 0u);
    // Ordered values: the same keys in the same order as the JSON form, the same values.
    EXPECT_EQ(read_cache_list_columns(part), OrderedJson::parse(json_of(some)));
  }
}

// The JSON reader above cannot tell -0 from 0 or see how numbers are stored: the numbers' sections.
TEST(CacheListColumns, NumbersKeepTheirSignAndExactValue) {
  const auto records = varied_records();
  CacheListColumns columns;
  for (const auto& record : records) columns.add(record);
  std::string part = columns.finish();
  std::uint32_t length = 0;
  std::memcpy(&length, part.data() + 4, 4);
  Json header = Json::parse(part.substr(8, length));
  const std::size_t data = (8 + length + 7) / 8 * 8;
  auto numbers = [&](const char* key) {
    for (const auto& field : header["fields"]) {
      if (field["key"] != key) continue;
      std::vector<double> out;
      const auto& values = field["values"];
      for (std::size_t i = 0; i < values[1]; ++i) {
        double value = 0;
        if (values[2] == 8) {
          std::memcpy(&value, part.data() + data + values[0].get<std::size_t>() + 8 * i, 8);
        } else {
          std::int32_t integer = 0;
          std::memcpy(&integer, part.data() + data + values[0].get<std::size_t>() + 4 * i, 4);
          value = integer;
        }
        out.push_back(value);
      }
      return out;
    }
    ADD_FAILURE() << key;
    return std::vector<double>{};
  };
  auto lat = numbers("lat");
  ASSERT_EQ(lat.size(), 4u);
  EXPECT_TRUE(lat[0] == 0 && std::signbit(lat[0]));
  EXPECT_EQ(lat[1], 48.123456789012345);
  auto terrain = numbers("terrain");
  EXPECT_TRUE(terrain[0] == 0 && std::signbit(terrain[0]));
  EXPECT_TRUE(std::isnan(terrain[3]));                 // null
  EXPECT_TRUE(std::isnan(numbers("elevation")[0]));    // infinity, which JSON writes as null
  EXPECT_EQ(numbers("id")[0], 9223372036854775807.0);  // as JSON.parse rounds the integer
  EXPECT_EQ(numbers("waypointCount")[0], 18446744073709551615.0);
  // Small integers as int32.
  for (const auto& field : header["fields"]) {
    if (field["key"] == "consecutiveDnfCount") {
      EXPECT_EQ(field["values"][2], 4);
    }
  }
}

// The page builds records of the keys it knows by object literals (ui/src/lib/cacheListShapes.ts); keys
// it does not know still read, but slowly: its literals must hold the keys of a part, in their order.
TEST(CacheListColumns, ThePageKnowsTheKeysOfAPart) {
  std::ifstream in(std::string(TREVANTO_SOURCE_DIR) + "/ui/src/lib/cacheListShapes.ts");
  ASSERT_TRUE(in) << "ui/src/lib/cacheListShapes.ts";
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The keys of a builder's literal ("key: c[k][i]," with k counting up from 0).
  auto page_keys = [&](const std::string& name) {
    std::size_t start = source.find("function " + name + "(");
    std::size_t end = source.find("return out;", start);
    EXPECT_NE(start, std::string::npos) << name;
    std::vector<std::string> keys;
    if (start == std::string::npos || end == std::string::npos) return keys;
    std::string body = source.substr(start, end - start);
    static const std::regex property("([A-Za-z0-9]+): c\\[([0-9]+)\\]\\[i\\]");
    for (std::sregex_iterator it(body.begin(), body.end(), property), last; it != last; ++it) {
      EXPECT_EQ(std::stoul((*it)[2]), keys.size()) << (*it)[1];
      keys.push_back((*it)[1]);
    }
    return keys;
  };
  auto part_keys = [](const Json& fields) {
    std::vector<std::string> keys;
    for (const auto& field : fields) keys.push_back(field["key"].get<std::string>());
    return keys;
  };

  CacheListColumns columns;
  columns.add(varied_records()[0]);
  std::string part = columns.finish();
  std::uint32_t length = 0;
  std::memcpy(&length, part.data() + 4, 4);
  Json header = Json::parse(part.substr(8, length));
  EXPECT_EQ(page_keys("buildCaches"), part_keys(header["fields"]));
  for (const auto& nested : {std::pair{"attributes", "buildAttributes"}, {"recentLogs", "buildLogs"}}) {
    SCOPED_TRACE(nested.first);
    const auto& fields = header["fields"];
    auto field =
        std::find_if(fields.begin(), fields.end(), [&](const Json& f) { return f["key"] == nested.first; });
    ASSERT_NE(field, fields.end());
    EXPECT_EQ(page_keys(nested.second), part_keys((*field)["fields"]));
  }
}

}  // namespace
}  // namespace trevanto::db
