// Fields, creation, attributes, logs, waypoints, description search and filter requests, run as macros.
#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "macros/macro_run.h"
#include "sqlite/sqlite.h"
#include "util/json.h"

namespace trevanto::macros {
namespace {

using nlohmann::json;

class MacroApiMore : public ::testing::Test {
 protected:
  void SetUp() override {
    harness.exec(
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, short_description, "
        "long_description) "
        "VALUES ('GC12ABC', 'Eins', 'Traditional', 'Small', 5, 6, 'Die <b>Nacht</b> ist UV-hell', 'Reflektor "
        "im "
        "Wald'), ('GC2', 'Zwei', 'Multi', 'Micro', 1, 2, 'Ein \"Zitat\" hier', 'ÄÖ ganz lang'), "
        "('gc3', 'Drei', 'Multi', 'Micro', 1, 2, NULL, NULL)");
  }

  MacroRunResult run(const std::string& code, std::vector<std::string> filtered = {},
                     std::vector<app::SavedFilter> presets = {}) {
    MacroRunInputs inputs;
    inputs.code = code;
    inputs.filtered_codes = std::move(filtered);
    MacroRunEnvironment env;
    env.db_path = harness.db_path;
    env.saved_filters = std::move(presets);
    return execute_macro(inputs, env);
  }
  std::string line(const std::string& code) {
    auto result = run(code);
    EXPECT_TRUE(result.success) << code << ": " << result.error.value_or("");
    return result.output.size() == 1 ? result.output[0]
                                     : "<" + std::to_string(result.output.size()) + " lines>";
  }
  std::string error(const std::string& code) {
    auto result = run(code);
    EXPECT_FALSE(result.success) << code;
    return result.error.value_or("");
  }
  std::string query(const std::string& sql) {
    sqlite::Statement statement(harness.db(), sql);
    std::string text;
    while (statement.step()) {
      if (!text.empty()) text += ";";
      for (int i = 0; i < statement.column_count(); ++i)
        text += (i ? "|" : "") + (statement.is_null(i) ? std::string("NULL") : statement.column_text(i));
    }
    return text;
  }

  testing::CacheDbHarness harness;
};

TEST_F(MacroApiMore, RegistryCountsAndOrder) {
  Engine engine;
  RunCaptures captures;
  register_script_functions(engine, captures);
  const auto& names = engine.registration_names();
  EXPECT_EQ(names.size(), 125u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 105u);
  const std::vector<std::pair<std::size_t, std::string>> places = {{0, "log"},
                                                                   {1, "cache_count"},
                                                                   {9, "get_cache"},
                                                                   {10, "list_filter_presets"},
                                                                   {18, "search_description"},
                                                                   {29, "description_contains_all"},
                                                                   {30, "waypoints"},
                                                                   {35, "sql_query"},
                                                                   {36, "set_user_data"},
                                                                   {51, "set_coords"},
                                                                   {52, "create_cache"},
                                                                   {55, "update_cache"},
                                                                   {69, "set_long_description"},
                                                                   {70, "add_waypoint"},
                                                                   {73, "add_log"},
                                                                   {78, "delete_cache"},
                                                                   {79, "distance_km"},
                                                                   {91, "show_form"},
                                                                   {98, "sleep"},
                                                                   {99, "browser_open"},
                                                                   {112, "browser_wait_load"},
                                                                   {124, "browser_eval"}};
  for (const auto& [index, name] : places) EXPECT_EQ(names.at(index), name) << index;
}

TEST_F(MacroApiMore, FieldUpdater) {
  struct Case {
    std::string code;
    std::string columns;
    std::string expected;
  };
  const Case cases[] = {
      {"update_cache('gc12abc', {name = 'A', difficulty = 2})", "name, difficulty", "A|2.0"},
      {"set_url('GC12ABC', '')", "url", "NULL"},
      {"set_url('GC12ABC', '  x  ')", "url", "x"},
      {"set_long_description('GC12ABC', ' lang ')", "long_description, long_description_html", " lang |0"},
      {"set_short_description('GC12ABC', 'k', true)", "short_description, short_description_html", "k|1"},
      {"set_terrain('GC12ABC', nil)", "terrain", "NULL"},
      {"set_terrain('GC12ABC', '2,5')", "terrain", "2.5"},
      {"set_terrain('GC12ABC', 5)", "terrain", "5.0"},
      {"update_cache('GC12ABC', {elevation = 123.45})", "elevation", "123.5"},
      {"update_cache('GC12ABC', {favorite_points = 3.5})", "favorite_points", "4"},
      {"update_cache('GC12ABC', {user_flag = 2})", "user_flag", "1"},
      {"update_cache('GC12ABC', {status = ' Available '})", "available, archived", "1|0"},
      {"update_cache('GC12ABC', {status = 'archived', available = true})", "available, archived", "0|1"},
      {"update_cache('GC12ABC', {hint = 'b', encoded_hints = 'a'})", "encoded_hints", "b"},
      {"update_cache('GC12ABC', {orig_lat = null})", "orig_lat", "NULL"},
      {"set_coords('GC12ABC', 7, 8)", "lat, lon, has_corrected_coords", "7.0|8.0|0"},
  };
  for (const Case& c : cases) {
    harness.exec(
        "UPDATE caches SET name = 'Eins', url = 'u', terrain = 1, user_flag = 0, orig_lat = 4 WHERE "
        "gc_code = 'GC12ABC'");
    auto result = run("print(" + c.code + ")");
    ASSERT_TRUE(result.success) << c.code << ": " << result.error.value_or("");
    EXPECT_EQ(result.output, std::vector<std::string>{"true"}) << c.code;
    EXPECT_EQ(query("SELECT " + c.columns + " FROM caches WHERE gc_code = 'GC12ABC'"), c.expected) << c.code;
    EXPECT_EQ(result.changed_gc_codes, std::vector<std::string>{"GC12ABC"}) << c.code;
  }
  auto empty = run("print(update_cache('GC12ABC', {}), update_cache('GC12ABC', {gc_code = 'X'}))");
  EXPECT_EQ(empty.output, std::vector<std::string>{"true\ttrue"});
  EXPECT_TRUE(empty.changed_gc_codes.empty());
}

TEST_F(MacroApiMore, FieldUpdaterMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"update_cache('GC12ABC', {name = 'A', bogus = 1})", "update_cache(): Unbekanntes Cache-Feld 'bogus'."},
      {"update_cache('GC12ABC', get_cache('GC12ABC'))",
       "update_cache(): Unbekanntes Cache-Feld 'attribute_count'."},
      {"set_container('GC12ABC', '  ')", "set_container(): 'container' darf nicht leer sein."},
      {"set_terrain('GC12ABC', 5.5)", "set_terrain(): 'terrain' muss zwischen 1.0 und 5.0 liegen."},
      {"set_terrain('GC12ABC', 'abc')", "Feld 'terrain': Ungültige Zahl 'abc'."},
      {"set_terrain('GC12ABC', true)", "Feld 'terrain': Zahl oder () erwartet."},
      {"update_cache('GC12ABC', {elevation = 9000.04})",
       "update_cache(): 'elevation' muss zwischen -500 und 9000 Metern liegen."},
      {"update_cache('GC12ABC', {favorite_points = '-1'})",
       "update_cache(): 'favorite_points' darf nicht negativ sein."},
      {"update_cache('GC12ABC', {favorite_points = '1.5'})",
       "Feld 'favorite_points': Ungültige Ganzzahl '1.5'."},
      {"update_cache('GC12ABC', {found = 'ja'})", "Feld 'found': Boolean (true/false) erwartet."},
      {"update_cache('GC12ABC', {found = null})", "Feld 'found': Boolean (true/false) erwartet."},
      {"update_cache('GC12ABC', {status = 'weg'})",
       "update_cache(): 'status' muss \"active\", \"disabled\" oder \"archived\" sein."},
      {"update_cache('GC12ABC', {lat = null})", "update_cache(): 'lat' darf nicht leer sein."},
      {"set_coords('GCXX', 95, 0)", "set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180)."},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(error("set_name('GC12ABC', 'Vorher') " + code), message) << code;
    EXPECT_EQ(query("SELECT name, terrain FROM caches WHERE gc_code = 'GC12ABC'"), "Eins|NULL") << code;
  }
  EXPECT_EQ(line("print(set_container('GCXX', ' '), set_coords('GCXX', 1, 2))"), "false\tfalse");
}

TEST_F(MacroApiMore, CacheCreation) {
  auto created =
      run("delete_cache('GC2') print(create_cache(' gc1x ', 'Neu'), create_cache({gc_code = 'GC2'}))");
  ASSERT_TRUE(created.success) << *created.error;
  EXPECT_EQ(created.output, std::vector<std::string>{"GC1X\tGC2"});
  EXPECT_EQ(created.changed_gc_codes, (std::vector<std::string>{"GC1X", "GC2"}));
  EXPECT_TRUE(created.deleted_gc_codes.empty());
  EXPECT_EQ(
      query("SELECT name, cache_type, container, lat, lon, available FROM caches WHERE gc_code IN ('GC1X', "
            "'GC2') ORDER BY gc_code"),
      "Neu|Traditional Cache|Other|0.0|0.0|1;GC2|Traditional Cache|Other|0.0|0.0|1");
  const std::pair<std::string, std::string> cases[] = {
      {"create_cache('GC9', '')", "create_cache(): 'name' darf nicht leer sein."},
      {"create_cache({gc_code = 'GC9', cache_type = null})",
       "create_cache(): 'cache_type' darf nicht leer sein."},
      {"create_cache({gc_code = 'GC9', lat = 91})",
       "create_cache(): Ungültige Koordinaten (Lat -90..90, Lon -180..180)."},
      {"create_cache({gc_code = 'GC9', nope = 1})", "create_cache(): Unbekanntes Cache-Feld 'nope'."},
      {"create_cache('Gc12abc', 'x')",
       "create_cache(): Cache 'GC12ABC' existiert bereits (nutze update_cache oder upsert_cache)."},
      {"upsert_cache({name = 'x'})", "upsert_cache(): Feld 'gc_code' ist erforderlich."},
      {"upsert_cache({gc_code = ' '})", "upsert_cache(): 'gc_code' darf nicht leer sein."},
      {"upsert_cache({gc_code = null})", "upsert_cache(): 'gc_code' darf nicht leer sein."},
      {"upsert_cache({gc_code = 5})", "Feld 'gc_code': Text oder () erwartet."},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(error(code), message) << code;
  EXPECT_EQ(query("SELECT COUNT(*) FROM caches"), "4");
  auto upsert =
      run("print(upsert_cache({gc_code = 'gc12abc'}), upsert_cache({gc_code = 'gc12abc', name = 'U'}), "
          "upsert_cache({gc_code = 'GC7', name = 'Sieben'}))");
  EXPECT_EQ(upsert.output, std::vector<std::string>{"GC12ABC\tGC12ABC\tGC7"});
  EXPECT_EQ(query("SELECT name FROM caches WHERE gc_code IN ('GC12ABC', 'GC7') ORDER BY gc_code"),
            "U;Sieben");
}

TEST_F(MacroApiMore, AttributesHintAndLogs) {
  auto result =
      run("print(set_attribute('GC12ABC', 16, true), set_attribute('gc12abc', 72, false), "
          "set_attribute('GC12ABC', 72, "
          "true), remove_attribute('GC12ABC', 5), has_attribute('GC12ABC', 72), has_attribute('GC12ABC', 72, "
          "false), "
          "has_attribute(' gc12abc ', 16), has_attribute(' ', 16))\n"
          "local a = attributes('GC12ABC') print(#a, a[1].attribute_id, a[1].name, a[2].name, a[2].inc)\n"
          "print(set_hint('GC12ABC', '  '))");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output,
            (std::vector<std::string>{"true\ttrue\ttrue\tfalse\ttrue\tfalse\ttrue\tfalse",
                                      "2\t16\tAttribute #16\tSolution checker\ttrue", "true"}));
  EXPECT_EQ(query("SELECT COUNT(*), SUM(inc) FROM cache_attributes"), "2|2");
  EXPECT_EQ(query("SELECT encoded_hints FROM caches WHERE gc_code = 'GC12ABC'"), "NULL");

  auto logs =
      run("local id = add_log('gc12abc', {text = ' t ', log_lat = '50,5'})\n"
          "print(id:match('^MACRO_GC12ABC_%d+$') ~= nil)\n"
          "add_log('GC2', {log_id = 'L1', log_date = '2020-01-01', log_type = 'Found it'})\n"
          "add_log('GC12ABC', {log_id = 'L1', log_date = '2021-01-01'})\n"
          "local l = logs('GC12ABC') print(#l, l[2].log_id, l[2].log_type, #logs('GC2'), #logs('GCNONE'))\n"
          "print(delete_log(' '), delete_log('nix'))");
  ASSERT_TRUE(logs.success) << *logs.error;
  EXPECT_EQ(logs.output, (std::vector<std::string>{"true", "2\tL1\tWrite note\t0\t0", "false\tfalse"}));
  EXPECT_EQ(logs.changed_gc_codes, (std::vector<std::string>{"GC12ABC", "GC2"}));
  EXPECT_EQ(query("SELECT text, log_lat, encoded, finder FROM cache_logs WHERE log_id LIKE 'MACRO%'"),
            " t |50.5|0|");
  EXPECT_EQ(query("SELECT length(log_date) FROM cache_logs WHERE log_id LIKE 'MACRO%'"), "20");
  EXPECT_EQ(error("add_log('GCX', {})"), "add_log(): Cache 'GCX' existiert nicht.");
  EXPECT_EQ(error("add_log('GC2', {encoded = null})"), "Feld 'encoded': Boolean (true/false) erwartet.");
  auto deleted = run("print(delete_log('L1'))");
  EXPECT_EQ(deleted.output, std::vector<std::string>{"true"});
  EXPECT_EQ(deleted.changed_gc_codes, std::vector<std::string>{"GC12ABC"});
}

TEST_F(MacroApiMore, DeleteCacheTakesItsRows) {
  harness.exec(
      "INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('WPX', 'GCX', 'x', 0, 0), "
      "('WP1', "
      "'GC12ABC', 'y', 0, 0); INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
      "VALUES "
      "('L9', 'GC12ABC', 'd', 't', 'f', 'x')");
  auto result = run(
      "set_name('GC12ABC', 'x') print(delete_cache('GCX'), delete_cache('gc12abc'), get_cache('GC12ABC'))");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output, std::vector<std::string>{"false\ttrue\tnil"});
  EXPECT_TRUE(result.changed_gc_codes.empty());
  EXPECT_EQ(result.deleted_gc_codes, std::vector<std::string>{"GC12ABC"});
  EXPECT_EQ(query("SELECT code FROM waypoints"), "WPX");
  EXPECT_EQ(query("SELECT COUNT(*) FROM cache_logs"), "0");
}

TEST_F(MacroApiMore, Waypoints) {
  auto result =
      run("print(add_waypoint('GC12ABC', {}), add_waypoint('GC12ABC', {}), set_waypoint('gc12abc', {}))\n"
          "print(add_waypoint('GC12ABC', {prefix = 'pk'}), add_waypoint('GC2', {code = ' wp7 ', lat = "
          "'50,25'}))\n"
          "print(add_waypoint('GC2', {lat = 90, lon = -180}))\n"
          "local w = waypoints('GC12ABC') print(#w, w[1].code, w[1].name, w[1].waypoint_type, w[1].comment, "
          "w[1].lat)");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output, (std::vector<std::string>{"WP12ABC\tWP12ABC_1\tWP12ABC_2", "PK12ABC\tWP7", "WP2",
                                                     "4\tPK12ABC\tPK12ABC\tWaypoint\t\t0.0"}));
  EXPECT_EQ(query("SELECT prefix, lat FROM waypoints WHERE code IN ('PK12ABC', 'WP7') ORDER BY code"),
            "PK|0.0;|50.25");
  auto moved =
      run("print(set_waypoint('GC12ABC', {code = 'WP7'}), delete_waypoint('wp12abc'), delete_waypoint(' '))");
  EXPECT_EQ(moved.output, std::vector<std::string>{"WP7\ttrue\tfalse"});
  EXPECT_EQ(moved.changed_gc_codes, (std::vector<std::string>{"GC12ABC", "GC2"}));
  EXPECT_EQ(query("SELECT parent_gc_code FROM waypoints WHERE code = 'WP7'"), "GC12ABC");
  EXPECT_EQ(error("add_waypoint('GC2', {lat = 90.0001})"),
            "add_waypoint(): Ungültige Wegpunkt-Koordinaten (Lat -90..90, Lon -180..180).");
  EXPECT_EQ(error("set_waypoint('GCX', {})"), "set_waypoint(): Eltern-Cache 'GCX' existiert nicht.");
}

TEST_F(MacroApiMore, DescriptionSearch) {
  const std::pair<std::string, std::string> cases[] = {
      {"description_contains('GC12ABC', 'NACHT')", "true"},
      {"description_contains(' gc12abc ', 'reflektor', 'short')", "false"},
      {"description_contains('GC12ABC', 'reflektor', ' LONG ')", "true"},
      {"description_contains('GC12ABC', ' nacht ')", "true"},
      {"description_contains('GC12ABC', ' wal ')", "false"},
      {"description_contains('GCX', 'nacht')", "false"},
      {"description_contains_any('GC12ABC', {'x', 'uv'})", "true"},
      {"description_contains_all('GC12ABC', {'x', 'uv'})", "false"},
      {"description_contains_all('GC12ABC', {' ', 5})", "false"},
      {"table.concat(search_description('nacht'), ',')", "GC12ABC"},
      {"table.concat(search_description('äö'), ',')", "GC2"},
      {"table.concat(search_description('\"zitat\"'), ',')", "GC2"},
      {"table.concat(search_description_all({'Nacht', 'uv', 'Reflektor'}, 'short'), ',')", ""},
      {"table.concat(search_description_all({'Nacht', 'uv', 'Reflektor'}, 'both'), ',')", "GC12ABC"},
      {"table.concat(search_description_any({'zitat', 'uv'}), ',')", "GC12ABC,GC2"},
      {"table.concat(search_description_all({'zitat', 'uv'}), ',')", ""},
      {"#search_description_any({})", "0"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(line("print(" + code + ")"), expected) << code;
  EXPECT_EQ(line("set_long_description('GC2', 'neuer Text') print(description_contains('GC2', 'lang'), "
                 "description_contains('GC2', 'neuer'), #search_description('neuer'))"),
            "false\ttrue\t1");
}

TEST_F(MacroApiMore, FilterRequests) {
  std::vector<app::SavedFilter> presets = {{"p1", "Weekend ", Json::object()},
                                           {"p2", "WEEKEND", Json::object()},
                                           {"p3", "weekend", Json::object()}};
  auto result =
      run("print(table.concat(list_filter_presets(), '|'), apply_filter_preset('  weekend '), "
          "apply_filter_preset(' '))\n"
          "print(set_filter_codes({'gc12abc', ' GC12ABC ', '', 5, 'GCNONE', get_cache('GC2')}), "
          "#filtered_caches())\n"
          "set_filter({min_difficulty = 2, minDifficulty = 3, name = 'a', name_query = 'b', search = null, "
          "description = "
          "' wort', map_area = {radius_km = 5}, gc_codes = {{log_type = 1}}, weird = 1/0})\n"
          "print(set_selection({}), selected_count(), clear_filter(), filtered_count())",
          {}, presets);
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output,
            (std::vector<std::string>{"Weekend |WEEKEND|weekend\ttrue\tfalse", "1\t1", "0\t0\ttrue\t3"}));
  ASSERT_TRUE(result.filter_action);
  EXPECT_EQ(dump_json(filter_action_json(*result.filter_action)),
            R"({"searchText":"","clearFilter":true,"selectionCodes":[]})");

  auto custom = run(
      "set_search(' x ') set_filter({min_difficulty = 2, minDifficulty = 3, name = 'a', name_query = 'b', "
      "description = ' wort', map_area = {radius_km = 5}, gc_codes = {{log_type = 1}}, weird = 1/0, search = "
      "5}) "
      "set_filter_codes({'GC2'})");
  ASSERT_TRUE(custom.success) << *custom.error;
  EXPECT_EQ(
      dump_json(filter_action_json(*custom.filter_action)),
      R"({"customFilter":{"descriptionRules":[{"combinator":"and","field":"both","operator":"contains",)"
      R"("term":" wort"}],"gcCodes":[{"log_type":1}],"mapArea":{"radiusKm":5},"minDifficulty":2,)"
      R"("nameQuery":"b","weird":null},"searchText":" x ","clearFilter":false,"filterGcCodes":["GC2"]})");
}

}  // namespace
}  // namespace trevanto::macros
