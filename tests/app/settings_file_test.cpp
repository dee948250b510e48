/*
 * Pins down the settings text in both directions. On the way out, an AppRecord goes through
 * persisted_config_text, and the tests compare the result byte by byte; save_persisted_config must
 * put exactly that text on disk. On the way in, read_persisted_config either yields a
 * PersistedConfig or refuses the whole text with an error. The round trip joins the two, so a
 * change to the written form has to agree with the golden texts and with the reader's table. The
 * last test checks that copied filters share no data with their source.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace trevanto::app {
namespace {

// Opened in binary so that the bytes reach the comparison without line-end translation. A file
// that cannot be opened gives an empty string, not an error.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Unset optionals are written as null instead of being left out, so the full key list is present
// even for a fresh record. Empty lists stay on one line, and no line break follows the closing
// brace.
TEST(SettingsFileWriter, DefaultsWithNoDatabaseOpen) {
  AppRecord record;
  EXPECT_EQ(persisted_config_text(record),
            "{\n"
            "  \"active_db\": null,\n"
            "  \"recent_dbs\": [],\n"
            "  \"language\": \"de\",\n"
            "  \"theme\": \"dark\",\n"
            "  \"check_for_updates\": true,\n"
            "  \"listing_browser\": \"internal\",\n"
            "  \"lab_cache_finds\": 0,\n"
            "  \"cacher_name\": null,\n"
            "  \"home_lat\": null,\n"
            "  \"home_lon\": null,\n"
            "  \"gc_profile_sync_dismissed_name\": false,\n"
            "  \"gc_profile_sync_dismissed_home\": false,\n"
            "  \"scrape_favorite_points\": true,\n"
            "  \"scrape_personal_note\": false,\n"
            "  \"window_state\": null,\n"
            "  \"saved_filters\": []\n"
            "}");
}

TEST(SettingsFileWriter, GoldenBytesOfAFullRecord) {
  AppRecord record;
  // The open database lives in the record itself, not in its config, yet it comes out as the first
  // key, active_db.
  record.active_db_path = "/home/ä/databases/Main.db";
  // The second path is /tmp/x"y\z.db once C++ has read the literal. The writer must escape both
  // the quote and the backslash, while the ä stays as raw UTF-8.
  record.config.recent_dbs = {"/home/ä/databases/Main.db", "/tmp/x\"y\\z.db"};
  record.config.language = "en";
  record.config.theme = "light";
  record.config.check_for_updates = false;
  record.config.listing_browser = "system";
  // This is 2^32 - 1, the largest count the reader takes; its table refuses 4294967296.
  record.config.lab_cache_finds = 4294967295u;
  record.config.cacher_name = std::string("Tab\tLF\nCR\rBS\bFF\f\x01\x1f\x7f end");
  // A whole number keeps its ".0" in the text, so the coordinate still looks like a float.
  record.config.home_lat = 52.0;
  record.config.home_lon = 13.405;
  record.config.scrape_personal_note = true;
  // The values stand in the order x, y, width, height, maximized, fullscreen, which is also the
  // order of the written keys. The position may be negative.
  record.config.window_state = WindowState{-8, 20, 1200, 800, true, false};
  // The filter's keys are given as b, a, e, f, g, h and must come out sorted, with a first. Array
  // elements keep their order, so [3, 1] stays 3, 1, and empty containers are written as {} and []
  // without inner lines.
  record.config.saved_filters.push_back(
      {"flt_1", "Ünbekannt", Json::parse(R"({"b": 1, "a": [3, 1], "e": {}, "f": [], "g": 2.5, "h": -4})")});
  // A default Json is null, and the filter key is still written. The reader refuses a preset
  // without that key, so leaving it out would make the file unreadable.
  record.config.saved_filters.push_back({"flt_2", "Leer", Json()});
  EXPECT_EQ(persisted_config_text(record),
            "{\n"
            "  \"active_db\": \"/home/ä/databases/Main.db\",\n"
            "  \"recent_dbs\": [\n"
            "    \"/home/ä/databases/Main.db\",\n"
            "    \"/tmp/x\\\"y\\\\z.db\"\n"
            "  ],\n"
            "  \"language\": \"en\",\n"
            "  \"theme\": \"light\",\n"
            "  \"check_for_updates\": false,\n"
            "  \"listing_browser\": \"system\",\n"
            "  \"lab_cache_finds\": 4294967295,\n"
            "  \"cacher_name\": \"Tab\\tLF\\nCR\\rBS\\bFF\\f\\u0001\\u001f\x7f end\",\n"
            "  \"home_lat\": 52.0,\n"
            "  \"home_lon\": 13.405,\n"
            "  \"gc_profile_sync_dismissed_name\": false,\n"
            "  \"gc_profile_sync_dismissed_home\": false,\n"
            "  \"scrape_favorite_points\": true,\n"
            "  \"scrape_personal_note\": true,\n"
            "  \"window_state\": {\n"
            "    \"x\": -8,\n"
            "    \"y\": 20,\n"
            "    \"width\": 1200,\n"
            "    \"height\": 800,\n"
            "    \"maximized\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"saved_filters\": [\n"
            "    {\n"
            "      \"id\": \"flt_1\",\n"
            "      \"name\": \"Ünbekannt\",\n"
            "      \"filter\": {\n"
            "        \"a\": [\n"
            "          3,\n"
            "          1\n"
            "        ],\n"
            "        \"b\": 1,\n"
            "        \"e\": {},\n"
            "        \"f\": [],\n"
            "        \"g\": 2.5,\n"
            "        \"h\": -4\n"
            "      }\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"flt_2\",\n"
            "      \"name\": \"Leer\",\n"
            "      \"filter\": null\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(SettingsFileWriter, InvalidUtf8AndNonFiniteValues) {
  AppRecord record;
  // The byte 0xff can never occur in UTF-8. It must not make the writer fail or reach the file,
  // which the reader would refuse as invalid UTF-8.
  record.active_db_path = std::string("/a/\xff.db");
  record.config.home_lat = std::numeric_limits<double>::infinity();
  record.config.home_lon = 1.0;
  std::string text = persisted_config_text(record);
  // EF BF BD is U+FFFD, the replacement character: one bad byte becomes one such character, and
  // the text around it stays.
  EXPECT_NE(text.find("\"active_db\": \"/a/\xEF\xBF\xBD.db\""), std::string::npos);
  // JSON has no infinity, so the value is written as null, the same as an unset coordinate. The
  // finite longitude next to it is not affected.
  EXPECT_NE(text.find("\"home_lat\": null"), std::string::npos);
  EXPECT_NE(text.find("\"home_lon\": 1.0"), std::string::npos);
}

TEST(SettingsFileWriter, NumbersReadBackExactly) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{52.0, "52.0"},     {-0.5, "-0.5"}, {0.1, "0.1"},       {1e21, "1e21"},
               {1.5e-7, "1.5e-7"}, {90.0, "90.0"}, {-180.0, "-180.0"}, {48.1234567, "48.1234567"}};
  for (const auto& c : cases) {
    // The expected texts are the shortest ones that still name the same double: 0.1 rather than a
    // long run of digits. Whole numbers get ".0", but 1e21 gets neither a fraction nor a plus sign
    // in its exponent.
    EXPECT_EQ(format_double(c.value), c.text);
    // Compared with exact equality on purpose: reading the text must give the very same double, or
    // coordinates would drift with each save and load.
    EXPECT_EQ(std::stod(format_double(c.value)), c.value);
  }
}

TEST(SettingsFileWriter, RoundTripThroughTheReader) {
  AppRecord record;
  record.active_db_path = "/x/a.db";
  record.config.recent_dbs = {"/x/a.db"};
  record.config.cacher_name = "Name \"quoted\"";
  record.config.home_lat = 52;
  record.config.home_lon = -1.25;
  record.config.window_state = WindowState{1, 2, 3, 4, false, true};
  // Mixes an integer, a float, a text, a null and a flag in one array, so a loss of type in either
  // direction shows up.
  record.config.saved_filters.push_back({"i", "n", Json::parse(R"({"z": [1, 2.0, "x", null, true]})")});
  auto config = read_persisted_config(persisted_config_text(record));
  // Stops the test here when the text is refused, because the lines below dereference the
  // optional.
  ASSERT_TRUE(config);
  EXPECT_EQ(config->active_db, "/x/a.db");
  EXPECT_EQ(config->cacher_name, "Name \"quoted\"");
  EXPECT_EQ(config->home_lat, 52.0);
  EXPECT_EQ(config->home_lon, -1.25);
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(config->window_state, (WindowState{1, 2, 3, 4, false, true}));
  ASSERT_EQ(config->saved_filters.size(), 1u);
  EXPECT_EQ(config->saved_filters[0].filter, record.config.saved_filters[0].filter);
  // Asked separately from the equality above, so that 2.0 has to come back as a float and not as
  // the integer 2.
  EXPECT_TRUE(config->saved_filters[0].filter["z"][1].is_number_float());
}

TEST(SettingsFileWriter, ReplacesTheFileAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  AppRecord record;
  record.settings_path = dir / "config.json";
  {
    // The inner block closes this stream before the save, so the old text is on disk when the file
    // is replaced.
    std::ofstream out(record.settings_path);
    out << "old content that is longer than nothing";
  }
  record.config.theme = "light";
  ASSERT_TRUE(save_persisted_config(record));
  // The file holds the text and nothing more: no line break added at the end, and nothing left of
  // the old content.
  EXPECT_EQ(read_all(record.settings_path), persisted_config_text(record));
  // Only config.json may be counted. A temporary file left beside it would make this 2.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "config.json.lock") ++entries;  // the lock file of the writers stays
  EXPECT_EQ(entries, 1);
}

TEST(SettingsFileWriter, FailedWriteIsSilentAndKeepsTheRecord) {
  testing::TempDir dir;
  AppRecord record;
  // The parent folder does not exist, which makes the write fail without any need for special
  // permissions.
  record.settings_path = dir / "missing-folder" / "config.json";
  record.config.theme = "light";
  // Failure is reported by the return value alone. The record keeps its values in memory, and the
  // missing folder is not created as a side effect.
  EXPECT_FALSE(save_persisted_config(record));
  EXPECT_EQ(record.config.theme, "light");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

// ---- reader: one table of accepted and refused texts ----

struct ReaderCase {
  // Shown through SCOPED_TRACE, so a failure inside the loop can be traced to its row.
  const char* name;
  std::string text;
  bool accepted;
  // Optional, and run only when a config was returned. Rows that expect a refusal therefore leave
  // it out.
  std::function<void(const PersistedConfig&)> check = {};
};

TEST(SettingsFileReader, AcceptanceTable) {
  // The outer object counts as one level, so 1 + 127 arrays make 128, the deepest text accepted.
  // One more array makes 129, which is refused. The key is unknown to the reader, so the limit
  // also holds inside values it skips.
  std::string deep_ok = "{\"foo\":" + std::string(127, '[') + std::string(127, ']') + "}";
  std::string deep_bad = "{\"foo\":" + std::string(128, '[') + std::string(128, ']') + "}";
  const ReaderCase cases[] = {
      {"empty object gives defaults", "{}", true,
       [](const PersistedConfig& c) {
         EXPECT_EQ(c.language, "de");
         EXPECT_EQ(c.theme, "dark");
         EXPECT_TRUE(c.check_for_updates);
         EXPECT_EQ(c.listing_browser, "internal");
         EXPECT_EQ(c.lab_cache_finds, 0u);
         EXPECT_TRUE(c.scrape_favorite_points);
         EXPECT_FALSE(c.scrape_personal_note);
         EXPECT_FALSE(c.gc_profile_sync_dismissed_name);
         EXPECT_FALSE(c.gc_profile_sync_dismissed_home);
         // True as soon as one of the optionals holds a value, so a single check covers all five.
         EXPECT_FALSE(c.active_db || c.cacher_name || c.home_lat || c.home_lon || c.window_state);
         EXPECT_TRUE(c.recent_dbs.empty() && c.saved_filters.empty());
       }},
      {"white space around", " \t\r\n{}\n ", true},
      {"only theme", R"({"theme": "light"})", true,
       [](const PersistedConfig& c) {
         EXPECT_EQ(c.theme, "light");
         // Keys that are absent keep their defaults, even when others are given.
         EXPECT_EQ(c.language, "de");
       }},
      {"unknown theme kept", R"({"theme": "purple"})", true,
       [](const PersistedConfig& c) { EXPECT_EQ(c.theme, "purple"); }},
      {"unknown key skipped", R"({"foo": [1, {"a": 2}], "language": "en", "foo": 3})", true,
       [](const PersistedConfig& c) { EXPECT_EQ(c.language, "en"); }},
      {"integer home read as float", R"({"home_lat": 52, "home_lon": -7.5})", true,
       [](const PersistedConfig& c) {
         EXPECT_EQ(c.home_lat, 52.0);
         EXPECT_EQ(c.home_lon, -7.5);
       }},
      {"home out of range read unchanged", R"({"home_lat": 500})", true,
       [](const PersistedConfig& c) { EXPECT_EQ(c.home_lat, 500.0); }},
      {"lab finds at maximum", R"({"lab_cache_finds": 4294967295})", true,
       [](const PersistedConfig& c) { EXPECT_EQ(c.lab_cache_finds, 4294967295u); }},
      {"nulls for optionals", R"({"active_db": null, "cacher_name": null, "window_state": null})", true},
      {"recent list kept as is", R"({"recent_dbs": ["/a", "/A", "/a"]})", true,
       [](const PersistedConfig& c) { EXPECT_EQ(c.recent_dbs.size(), 3u); }},
      {"window state without fullscreen",
       R"({"window_state": {"x": -2147483648, "y": 2147483647, "width": 4294967295, "height": 0,
           "maximized": true, "extra": 1}})",
       true,
       [](const PersistedConfig& c) {
         // Leaves only this lambda on failure; the loop then goes on with the next row.
         ASSERT_TRUE(c.window_state);
         // Both ends of the signed range must fit the position, and the size goes up to the
         // unsigned maximum. A later row shows that x = 2147483648 is refused.
         EXPECT_EQ(c.window_state->x, INT32_MIN);
         EXPECT_EQ(c.window_state->y, INT32_MAX);
         EXPECT_EQ(c.window_state->width, UINT32_MAX);
         // A missing fullscreen reads as false, whereas a missing maximized makes the reader
         // refuse the text.
         EXPECT_FALSE(c.window_state->fullscreen);
       }},
      {"array form with trailing values left out", R"([null, ["/a"], "en"])", true,
       [](const PersistedConfig& c) {
         // A record may also be an array, matched by position: null is active_db, ["/a"] is
         // recent_dbs and "en" is language. Fields past the end take their defaults.
         EXPECT_EQ(c.language, "en");
         EXPECT_EQ(c.recent_dbs, std::vector<std::string>{"/a"});
         EXPECT_EQ(c.theme, "dark");
       }},
      {"window state as array", R"({"window_state": [1, 2, 3, 4, false]})", true,
       [](const PersistedConfig& c) {
         // Five values fill x to maximized; the sixth, fullscreen, falls back to false.
         EXPECT_EQ(c.window_state, (WindowState{1, 2, 3, 4, false, false}));
       }},
      {"presets with sorted filter keys", R"({"saved_filters": [{"name": "n", "filter": {"b": 1, "a": [3, 1]},
           "id": "x", "other": 0}, ["y", "m", 7]]})",
       true,
       [](const PersistedConfig& c) {
         ASSERT_EQ(c.saved_filters.size(), 2u);
         EXPECT_EQ(c.saved_filters[0].id, "x");
         // The input had b before a. The dump shows the keys sorted on reading, with the order
         // inside the array kept.
         EXPECT_EQ(c.saved_filters[0].filter.dump(), R"({"a":[3,1],"b":1})");
         // The second preset is in array form, so "y" is the id, "m" the name and 7 the filter.
         EXPECT_EQ(c.saved_filters[1].name, "m");
       }},
      {"nesting of 128 levels", deep_ok, true},

      {"empty text", "", false},
      {"theme null", R"({"theme": null})", false},
      {"lab finds 3.0", R"({"lab_cache_finds": 3.0})", false},
      {"lab finds with exponent", R"({"lab_cache_finds": 1e2})", false},
      {"lab finds -1", R"({"lab_cache_finds": -1})", false},
      {"lab finds 2^32", R"({"lab_cache_finds": 4294967296})", false},
      {"flag as number", R"({"check_for_updates": 1})", false},
      {"active_db number", R"({"active_db": 5})", false},
      {"recent list with null", R"({"recent_dbs": ["/a", null]})", false},
      {"home as text", R"({"home_lat": "52"})", false},
      {"window state without maximized", R"({"window_state": {"x": 0, "y": 0, "width": 1, "height": 1}})",
       false},
      {"window x beyond i32", R"({"window_state": {"x": 2147483648, "y": 0, "width": 1, "height": 1,
           "maximized": false}})",
       false},
      {"window width negative", R"({"window_state": {"x": 0, "y": 0, "width": -1, "height": 1,
           "maximized": false}})",
       false},
      {"window key twice", R"({"window_state": {"x": 0, "x": 0, "y": 0, "width": 1, "height": 1,
           "maximized": false}})",
       false},
      {"preset without filter", R"({"saved_filters": [{"id": "a", "name": "b"}]})", false},
      {"preset id twice", R"({"saved_filters": [{"id": "a", "id": "c", "name": "b", "filter": 1}]})", false},
      {"preset name number", R"({"saved_filters": [{"id": "a", "name": 1, "filter": 1}]})", false},
      {"known key twice", R"({"theme": "light", "theme": "dark"})", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"two objects", "{}{}", false},
      {"trailing comma", R"({"theme": "light",})", false},
      {"not an object", "\"text\"", false},
      {"array with too many values",
       "[null,[],\"de\",\"dark\",true,\"internal\",0,null,null,null,false,false,"
       "true,false,null,[],1]",
       false},
      {"invalid UTF-8", "{\"cacher_name\": \"\xC3\x28\"}", false},
      {"nesting of 129 levels", deep_bad, false},
      {"number overflow", R"({"home_lat": 1e400})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The error text is collected only to be printed when the outcome is not the expected one.
    auto config = read_persisted_config(c.text, &error);
    EXPECT_EQ(config.has_value(), c.accepted) << error;
    if (config && c.check) c.check(*config);
  }
}

// The number 5 is no window state, and the error has to say which record was being read, not just
// that the text is bad.
TEST(SettingsFileReader, RefusalNamesTheRecord) {
  std::string error;
  EXPECT_FALSE(read_persisted_config(R"({"window_state": 5})", &error));
  EXPECT_NE(error.find("struct WindowState"), std::string::npos) << error;
}

TEST(SavedFilters, CloneIsDeep) {
  std::vector<SavedFilter> list{{"a", "b", Json::parse(R"({"k": [1]})")}};
  auto copy = clone_saved_filters(list);
  // Changes an array nested inside the copy. A shallow copy would let the original grow to two
  // elements as well.
  copy[0].filter["k"].push_back(2);
  EXPECT_EQ(list[0].filter["k"].size(), 1u);
}

}  // namespace
}  // namespace trevanto::app
