// The data functions of the macro API, run as Lua macros on a real cache database.
#include <gtest/gtest.h>

#include <memory>

#include "db/cache_db_harness.h"
#include "macros/macro_run.h"
#include "sqlite/sqlite.h"

namespace trevanto::macros {
namespace {

// Fixture for scripts run against the harness database. run() goes through execute_macro with the
// database path, while row() and scalar() read through the harness's own handle, so a test sees
// what is left in the table after the run and not only what the script printed.
class MacroApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows cover different edges: GC12AB3 has its numbers set but a blank user_data_2, GC10
    // has NULL numbers and a note of spaces, Gc1aB has a mixed-case code and a note that is just a
    // line break. They are inserted out of code order, so a sorted listing cannot come from
    // insertion order.
    harness.exec(
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, difficulty, terrain, "
        "favorite_points,"
        " personal_note, user_data_2, elevation) VALUES "
        "('GC12AB3', 'Eins', 'Traditional', 'Small', 5, 6, 1.5, 2, 7, 'alt', '  ', 100),"
        "('GC10', 'Zehn', 'Multi', 'Micro', 1, 2, NULL, NULL, NULL, '   ', NULL, NULL),"
        "('Gc1aB', 'Gemischt', 'Mystery', 'Other', 3, 4, 3, 3, 0, char(10), NULL, NULL)");
  }

  // Executes one script and refills registrations and statements through the hook below, so both
  // describe the latest run.
  MacroRunResult run(const std::string& code, bool dry_run = false, std::vector<std::string> filtered = {},
                     std::vector<std::string> selected = {}) {
    MacroRunInputs inputs;
    inputs.code = code;
    inputs.dry_run = dry_run;
    inputs.filtered_codes = std::move(filtered);
    inputs.selected_codes = std::move(selected);
    MacroRunEnvironment env;
    env.db_path = harness.db_path;
    // The hook gets the engine with the data functions already registered and the run's open
    // database, which is the connection whose statements have to be counted.
    env.extra_functions = [this](Engine& engine, const RunCaptures& run) {
      registrations = engine.registration_names();
      // Each run starts a new counter at zero. The member keeps it alive after the run, because
      // the trace callback holds just a raw pointer to it.
      statements = std::make_shared<int>(0);
      // SQLite calls back when a prepared statement starts running. The callback is a plain C
      // function pointer, so the lambda captures nothing and receives the counter as its context
      // argument.
      sqlite3_trace_v2(
          run.context->db(), SQLITE_TRACE_STMT,
          [](unsigned, void* counter, void*, void*) {
            ++*static_cast<int*>(counter);
            return 0;
          },
          statements.get());
    };
    return execute_macro(inputs, env);
  }

  // The output of a script that must succeed.
  std::vector<std::string> output(const std::string& code) {
    auto result = run(code);
    // EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failure the
    // output so far is still returned.
    EXPECT_TRUE(result.success) << code << ": " << result.error.value_or("");
    return result.output;
  }
  std::string line(const std::string& code) {
    auto lines = output(code);
    // A wrong number of lines becomes a readable marker such as "<0 lines>", which fails the
    // comparison without indexing an empty vector.
    return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
  }
  std::string error(const std::string& code) {
    auto result = run(code);
    EXPECT_FALSE(result.success) << code;
    // An unexpected success yields an empty text here, so the caller's comparison fails instead of
    // reading an empty optional.
    return result.error.value_or("");
  }

  // First column of the first row. SQL NULL and a missing row get their own markers, so neither is
  // mistaken for an empty string.
  std::string scalar(const std::string& sql) {
    sqlite::Statement statement(harness.db(), sql);
    if (!statement.step()) return "<no row>";
    return statement.is_null(0) ? "NULL" : statement.column_text(0);
  }
  // Joins the values with "|", e.g. row("name, elevation", "GC10") gives "Zehn|NULL". Column names
  // cannot be bound and are spliced into the SQL, whereas the code is bound as a value; pass it as
  // it is stored.
  std::string row(const std::string& columns, const std::string& code) {
    sqlite::Statement statement(harness.db(), "SELECT " + columns + " FROM caches WHERE gc_code = ?1");
    statement.bind(1, code);
    if (!statement.step()) return "<no row>";
    std::string text;
    for (int i = 0; i < statement.column_count(); ++i)
      text += (i ? "|" : "") + (statement.is_null(i) ? std::string("NULL") : statement.column_text(i));
    return text;
  }

  testing::CacheDbHarness harness;
  std::vector<std::string> registrations;
  // Null until the first run() and replaced by the next one, so a count needed later must be
  // copied, as baseline is below.
  std::shared_ptr<int> statements;
};

TEST_F(MacroApi, RegistryHasEveryNameOnce) {
  // An empty script is enough, because the names are collected by the hook and not by the script.
  ASSERT_TRUE(run("").success);
  std::set<std::string> names(registrations.begin(), registrations.end());
  EXPECT_EQ(registrations.front(), "log");
  for (const char* name : {"cache_count", "get_cache", "sql_query", "set_user_data", "set_coords",
                           "set_status", "browser_open", "browser_eval", "distance_km", "show_form", "sleep"})
    EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(MacroApi, CallsThatMatchNoRegistrationRunNoStatement) {
  ASSERT_FALSE(run("error('x')").success);
  // The script calls no data function, so this is the cost of failing alone. A call rejected for
  // its arguments must add nothing to it.
  const int baseline = *statements;  // the rollback of a failed run
  // Wrong type, missing argument and too many arguments: a number is not turned into text for the
  // name, and surplus arguments are not dropped as a plain Lua function would do.
  for (const char* code : {"set_name('GC10', 5)", "set_user_flag('GC10')", "get_cache(1, 2)",
                           "description_contains('GC10', 'a', 'b', 'c')"}) {
    auto result = run(code);
    EXPECT_FALSE(result.success) << code;
    EXPECT_EQ(*statements, baseline) << code;
  }
  EXPECT_EQ(row("name", "GC10"), "Zehn");
  // Counter-check: a matching call does move the counter, so the equal counts above are not those
  // of a trace that never fires.
  ASSERT_TRUE(run("set_name('GC10', 'x')").success);
  EXPECT_GT(*statements, 0);
}

TEST_F(MacroApi, CacheMapsAndCodeLookup) {
  // Lookup trims the code and ignores case in both directions: ' gc12ab3 ' finds GC12AB3, and
  // 'GC1AB' finds the stored Gc1aB. Unknown and blank codes give nil, not an error.
  EXPECT_EQ(line("print(get_cache(' gc12ab3 ').name)"), "Eins");
  EXPECT_EQ(line("print(get_cache('GC1AB').gc_code)"), "Gc1aB");
  EXPECT_EQ(line("print(get_cache('GCX') == nil, get_cache('  ') == nil)"), "true\ttrue");
  // NULL ratings and points read as 0, and the original coordinates fall back to the current ones
  // (1, 2). A NULL elevation prints "null", a value distinct from Lua's nil.
  EXPECT_EQ(line("local c = get_cache('GC10') print(c.difficulty, c.terrain, c.favorite_points, c.orig_lat, "
                 "c.orig_lon, c.elevation, c.has_elevation, c.found_log_id, c.owner == '')"),
            "0.0\t0.0\t0\t1.0\t2.0\tnull\tfalse\tnull\ttrue");
  // A Lua table cannot hold a key with the value nil, so fields without a value count here only
  // because they hold null. Adding a field to the map changes this number and the one in the
  // listing test below.
  EXPECT_EQ(line("local n = 0 for k in pairs(get_cache('GC10')) do n = n + 1 end print(n)"), "44");
  EXPECT_EQ(line("local c = get_cache('GC12AB3') print(c.elevation, c.has_elevation, c.has_personal_note, "
                 "c.waypoint_count, c.available, c.user_flag)"),
            "100.0\ttrue\ttrue\t0\ttrue\tfalse");
  // GC10 sorts before GC12AB3, upper case before lower case.
  EXPECT_EQ(line("local s = '' for _, c in ipairs(caches()) do s = s .. c.gc_code .. ' ' end print(s, "
                 "cache_count())"),
            "GC10 GC12AB3 Gc1aB \t3");
  // Blank note: not listed; a line break only: listed (SQL TRIM), yet has_personal_note is false.
  EXPECT_EQ(
      line("local l = caches_with_note() print(#l, l[1].gc_code, l[2].gc_code, l[2].has_personal_note)"),
      "2\tGC12AB3\tGc1aB\tfalse");
  EXPECT_EQ(line("print(#flagged_caches())"), "0");
}

// Listed caches read their descriptions only when the script asks for them, and then see every field as
// get_cache does: by name, through pairs, and when the map goes back to a native function.
TEST_F(MacroApi, ListedCachesLoadTheirDescriptionsWhenRead) {
  // GC10 is left out so that the first listed cache shows the empty default. In listing order l[1]
  // is GC10, l[2] is GC12AB3 and l[3] is Gc1aB.
  harness.exec(
      "UPDATE caches SET short_description = 'kurz ' || gc_code, long_description = '<p>lang</p>' "
      "WHERE gc_code != 'GC10'");
  // rawget bypasses metatables, so its nil shows that the text is not yet stored in the listed
  // map, while a normal read of l[2] delivers it.
  EXPECT_EQ(line("local l = caches() print(l[2].gc_code, l[2].long_description, l[2].short_description, "
                 "l[1].long_description == '', rawget(l[3], 'long_description') == nil)"),
            "GC12AB3\t<p>lang</p>\tkurz GC12AB3\ttrue\ttrue");
  // Iterating must also bring in the descriptions: the same 44 fields as from get_cache, with the
  // text and not a gap.
  EXPECT_EQ(line("local c = caches()[3] local n, seen = 0, '' for k, v in pairs(c) do n = n + 1 "
                 "if k == 'short_description' then seen = v end end print(n, seen)"),
            "44\tkurz Gc1aB");
  // The text as it is when read; a field the script sets stays its own.
  EXPECT_EQ(line("local c = caches()[2] c.short_description = 'mine' print(c.long_description, "
                 "c.short_description)"),
            "<p>lang</p>\tmine");
  // get_cache keeps its descriptions in the map itself.
  EXPECT_EQ(line("print(rawget(get_cache('GC12AB3'), 'long_description'))"), "<p>lang</p>");
}

TEST_F(MacroApi, FilteredAndSelectedCaches) {
  // The count is the number of codes handed in, 5, with duplicates and unknown ones included. The
  // list holds each cache found once and in code order, so it has 2 entries beginning with GC10
  // although GC12AB3 was passed first.
  auto result =
      run("local l = filtered_caches() print(#l, l[1].gc_code, l[2].gc_code, filtered_count())\n"
          "print(#selected_caches(), selected_count())",
          false, {"GC12AB3", "gc10", "GC12AB3", "GCX", " GC10"}, {});
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output, (std::vector<std::string>{"2\tGC10\tGC12AB3\t5", "0\t0"}));
}

TEST_F(MacroApi, UnreadableRowsAreSkippedButGetCacheFails) {
  // SQLite accepts text in a numeric column, so the row exists but its latitude cannot be read as
  // a number. Listings drop it and go on, 3 of 4 rows; get_cache was asked for this very row and
  // reports the error.
  harness.exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC99', 'Kaputt', 'abc', 1)");
  EXPECT_EQ(line("print(#caches(), #filtered_caches())"), "3\t0");
  auto filtered = run("print(#filtered_caches())", false, {"GC99", "GC10"});
  EXPECT_EQ(filtered.output, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(error("get_cache('GC99')").starts_with("DB-Fehler: ")) << error("get_cache('GC99')");
}

TEST_F(MacroApi, CacheCountIsZeroWhenTheTableIsUnreadable) {
  // Without the table the count falls back to 0, whereas the listing raises a database error.
  harness.exec("DROP TABLE caches");
  EXPECT_EQ(line("print(cache_count())"), "0");
  EXPECT_TRUE(error("caches()").starts_with("DB-Fehler: "));
}

// One setter call with the columns to read back and their expected values in the format of row().
struct SetterCase {
  std::string code;
  std::string columns;
  std::string expected;  // the GC12AB3 row afterwards
  // Empty means that the code is run as it stands, needed for two calls in a row, which do not fit
  // inside print(). "false" also tells the loop to expect no changed code.
  std::string printed = "true";
};

TEST_F(MacroApi, SettersWriteTheirColumns) {
  // Notes are trimmed but user data keeps its spaces: 'a ' and ' b' join to "a \n b". Appending to
  // a blank field replaces it, and setting blank text stores NULL. Elevation is rounded to one
  // decimal, so 1234.25 becomes 1234.3 and 8999.96 becomes 9000.0. A first correction saves 5|6 as
  // the original coordinates and a second one keeps them instead of saving 1|2; setting
  // uncorrected coordinates clears them.
  const SetterCase cases[] = {
      {"set_name(' gc12ab3 ', '  Neu  ')", "name", "Neu"},
      {"set_favorite_points('GC12AB3', 0)", "favorite_points", "0"},
      {"set_status('GC12AB3', ' Archived ')", "available, archived", "0|1"},
      {"set_status('GC12AB3', 'available')", "available, archived", "1|0"},
      {"set_status('GC12AB3', 'disabled')", "available, archived", "0|0"},
      {"set_status('GC12AB3', true, true)", "available, archived", "1|1"},
      {"set_found_date('GC12AB3', ' irgendwann ')", "found_date", "irgendwann"},
      {"set_found_date('GC12AB3', '  ')", "found_date", "NULL"},
      {"set_found('GC12AB3', true)", "found, found_date", "1|NULL"},
      {"clear_personal_note('GC12AB3')", "personal_note", "NULL"},
      {"set_personal_note('GC12AB3', ' x ')", "personal_note", "x"},
      {"set_personal_note('GC12AB3', ' ')", "personal_note", "NULL"},
      {"append_personal_note('GC12AB3', ' b ')", "personal_note", "alt\nb"},
      {"append_personal_note('GC12AB3', '  ')", "personal_note", "alt", "false"},
      {"set_user_flag('GC12AB3', true)", "user_flag", "1"},
      {"append_user_data('GC12AB3', 2, 'x')", "user_data_2", "x"},
      {"append_user_data('GC12AB3', 2, ' ')", "user_data_2", "  ", "false"},
      {"set_user_data('GC12AB3', 1, 'a ') append_user_data('GC12AB3', 1, ' b')", "user_data_1", "a \n b", ""},
      {"set_user_data('GC12AB3', 4, ' x ')", "user_data_4", " x "},
      {"set_user_data('GC12AB3', 1, '   ')", "user_data_1", "NULL"},
      {"set_elevation('GC12AB3', nil)", "elevation", "NULL"},
      {"set_elevation('GC12AB3', 420)", "elevation", "420.0"},
      {"set_elevation('GC12AB3', 1234.25)", "elevation", "1234.3"},
      {"set_elevation('GC12AB3', 8999.96)", "elevation", "9000.0"},
      {"set_elevation('GC12AB3', -500)", "elevation", "-500.0"},
      {"set_coords('GC12AB3', 90.0, -180.0, true)", "lat, lon, orig_lat, orig_lon, has_corrected_coords",
       "90.0|-180.0|5.0|6.0|1"},
      {"set_coords('GC12AB3', 1, 2, true) set_coords('GC12AB3', 3, 4, true)",
       "lat, lon, orig_lat, orig_lon, has_corrected_coords", "3.0|4.0|5.0|6.0|1", ""},
      {"set_coords('GC12AB3', 1, 2, true) set_coords('GC12AB3', 7, 8, false)",
       "lat, lon, orig_lat, orig_lon, has_corrected_coords", "7.0|8.0|NULL|NULL|0", ""},
  };
  for (const SetterCase& c : cases) {
    // Successful runs are stored, so each case needs the same starting row. Without this, the 'x'
    // appended to user_data_2 would still be there when the next case expects two spaces.
    harness.exec(
        "UPDATE caches SET name = 'Eins', personal_note = 'alt', user_data_1 = NULL, user_data_2 = '  ', "
        "user_data_4 = NULL, lat = 5, lon = 6, orig_lat = NULL, orig_lon = NULL, has_corrected_coords = 0, "
        "available = 1, archived = 0, found = 0, found_date = NULL, user_flag = 0, elevation = 100 "
        "WHERE gc_code = 'GC12AB3'");
    bool prints = !c.printed.empty();
    auto result = run(prints ? "print(" + c.code + ")" : c.code);
    ASSERT_TRUE(result.success) << c.code << ": " << result.error.value_or("");
    if (prints) {
      EXPECT_EQ(result.output, std::vector<std::string>{c.printed}) << c.code;
    }
    EXPECT_EQ(row(c.columns, "GC12AB3"), c.expected) << c.code;
    // An append of blank text reports no change. Two setters on one cache report it once, and the
    // code comes back as stored even when the script wrote ' gc12ab3 '.
    auto changed = c.printed == "false" ? std::vector<std::string>{} : std::vector<std::string>{"GC12AB3"};
    EXPECT_EQ(result.changed_gc_codes, changed) << c.code;
  }
}

// With the unknown GCX, a lookup made first would answer false. Getting the message instead shows
// that the arguments are checked earlier.
TEST_F(MacroApi, SetterChecksFailBeforeTheLookup) {
  struct Case {
    std::string code;
    std::string message;
  };
  // 9000.04 would round to the permitted 9000.0 but is refused, so the range applies to the value
  // before rounding. 0/0 is NaN in Lua and fails every ordered comparison, so the check has to
  // reject it as well as infinity. The text '420' is not converted to a number.
  const Case cases[] = {
      {"set_name('GCX', '  ')", "set_name(): Cache-Name darf nicht leer sein."},
      {"set_favorite_points('GCX', -1)", "set_favorite_points(): Favoritenpunkte dürfen nicht negativ sein."},
      {"set_status('GC10', '')",
       "set_status(): Status muss \"active\", \"disabled\" oder \"archived\" sein."},
      {"set_status('GC10', 'closed')",
       "set_status(): Status muss \"active\", \"disabled\" oder \"archived\" sein."},
      {"set_coords('GCX', 90.000001, 0, true)",
       "set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180)."},
      {"set_coords('GC10', 0/0, 0, false)",
       "set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180)."},
      {"set_coords('GC10', 0, math.huge, false)",
       "set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180)."},
      {"set_elevation('GC10', '420')",
       "set_elevation(): Höhe muss eine Zahl (Meter) oder () zum Leeren sein."},
      {"set_elevation('GC10', true)",
       "set_elevation(): Höhe muss eine Zahl (Meter) oder () zum Leeren sein."},
      {"set_elevation('GCX', 9000.04)", "set_elevation(): Höhe muss zwischen -500 und 9000 Metern liegen."},
      {"set_elevation('GC10', -500.01)", "set_elevation(): Höhe muss zwischen -500 und 9000 Metern liegen."},
      {"append_user_data('GCX', 5, 'x')", "append_user_data(): slot muss zwischen 1 und 4 liegen."},
      {"set_user_data('GCX', 0, 'x')", "set_user_data(): slot muss zwischen 1 und 4 liegen."},
  };
  for (const Case& c : cases) {
    auto result = run("set_name('GC10', 'Vorher')\n" + c.code);
    EXPECT_FALSE(result.success) << c.code;
    EXPECT_EQ(result.error, c.message) << c.code;
    EXPECT_EQ(result.error_line, 2u) << c.code;
    EXPECT_EQ(row("name, elevation", "GC10"), "Zehn|NULL") << c.code;
  }
}

TEST_F(MacroApi, UnknownCodesAnswerFalseAndChangeNothing) {
  // A code that matches no cache, the empty one included, is an answer and not an error, so the
  // script runs on to the end.
  auto result =
      run("print(set_name('GCX', 'a'), set_coords('GCX', 1, 2, true), set_user_flag('', true), "
          "append_personal_note('GCX', 'x'), set_user_data('GCX', 1, 'x'), set_status('GCX', 'active'))");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output, std::vector<std::string>{"false\tfalse\tfalse\tfalse\tfalse\tfalse"});
  EXPECT_TRUE(result.changed_gc_codes.empty());
}

TEST_F(MacroApi, ClearAllUserFlags) {
  auto none = run("print(clear_all_user_flags())");
  EXPECT_EQ(none.output, std::vector<std::string>{"0"});
  EXPECT_TRUE(none.changed_gc_codes.empty());
  harness.exec("UPDATE caches SET user_flag = 1");
  // Lua evaluates the arguments from left to right: 3 flagged, 3 cleared, then 0 flagged, all
  // within one run.
  auto three = run("print(#flagged_caches(), clear_all_user_flags(), #flagged_caches())");
  EXPECT_EQ(three.output, std::vector<std::string>{"3\t3\t0"});
  EXPECT_EQ(three.changed_gc_codes, (std::vector<std::string>{"GC10", "GC12AB3", "Gc1aB"}));
  EXPECT_EQ(scalar("SELECT SUM(user_flag) FROM caches"), "0");
}

TEST_F(MacroApi, DryRunLeavesRowsAndFailedStatementsGiveDbErrors) {
  // The script sees its own write and the result still lists the changed cache, yet the row is
  // back to its old name after the run.
  auto dry = run("set_name('GC10', 'Neu') print(get_cache('GC10').name)", true);
  ASSERT_TRUE(dry.success);
  EXPECT_EQ(dry.output, std::vector<std::string>{"Neu"});
  EXPECT_EQ(dry.changed_gc_codes, std::vector<std::string>{"GC10"});
  EXPECT_EQ(row("name", "GC10"), "Zehn");

  // The trigger makes renaming fail inside SQLite while updates of other columns still work.
  harness.exec(
      "CREATE TRIGGER no_names BEFORE UPDATE OF name ON caches BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  // Once pcall has caught the error the run continues and is stored. GC10 counts as changed
  // because of set_found, not because of the failed rename.
  auto failed = run("local ok, e = pcall(set_name, 'GC10', 'Neu') print(e) set_found('GC10', true)");
  ASSERT_TRUE(failed.success) << *failed.error;
  EXPECT_EQ(failed.output, std::vector<std::string>{"DB-Fehler: gesperrt"});
  EXPECT_EQ(failed.changed_gc_codes, std::vector<std::string>{"GC10"});
  EXPECT_EQ(row("name, found", "GC10"), "Zehn|1");
}

TEST_F(MacroApi, SqlQuery) {
  // Surrounding spaces and lower case are accepted. Of two columns with the same name the later
  // one wins, so a is 2.
  EXPECT_EQ(line("local r = sql_query('  select 1 as a, 2 as a  ') print(#r, r[1].a)"), "1\t2");
  // A column without an alias is keyed by its SQL text. A blob becomes a placeholder with its
  // size, and the byte ff, which is invalid in UTF-8, becomes the replacement character U+FFFD.
  EXPECT_EQ(line("local r = sql_query('WITH x AS (SELECT 1) SELECT COUNT(*), NULL AS n, x\\'0102\\' AS b, "
                 "CAST(x\\'ff\\' AS TEXT) AS t FROM x') print(r[1]['COUNT(*)'], r[1].n, r[1].b, r[1].t)"),
            "1\tnull\t<blob 2 bytes>\t\xEF\xBF\xBD");
  EXPECT_EQ(line("print(#sql_query(\"SELECT gc_code FROM caches WHERE gc_code = 'nix'\"))"), "0");
  // The query sees what the same run has written before it is stored.
  EXPECT_EQ(line("set_name('GC10', 'Neu') print(sql_query(\"SELECT name FROM caches WHERE gc_code = "
                 "'GC10'\")[1].name)"),
            "Neu");
  const std::string read_only =
      "sql_query() erlaubt aus Sicherheitsgründen nur lesende SELECT/WITH-Abfragen.";
  const std::string semicolon = "sql_query() erlaubt nur eine einzelne Abfrage ohne Semikolon.";
  struct Case {
    std::string sql;
    std::string message;
  };
  // The first word is tested as text, and a tab or line break after SELECT does not pass. That
  // test precedes the semicolon test, as "DELETE FROM caches;" shows, and a semicolon is refused
  // even inside a string literal. WITH ... DELETE starts with a permitted word and is still
  // refused as not read-only.
  const Case cases[] = {
      {"SELECT\n1", read_only},
      {"SELECT\t1", read_only},
      {"(SELECT 1)", read_only},
      {"-- x\nSELECT 1", read_only},
      {"PRAGMA user_version", read_only},
      {"VALUES (1)", read_only},
      {"EXPLAIN SELECT 1", read_only},
      {"", read_only},
      {"DELETE FROM caches;", read_only},
      {"SELECT 1;", semicolon},
      {"SELECT ';'", semicolon},
      {"WITH x AS (SELECT 1) DELETE FROM caches", read_only},
      {"SELECT * FROM nix", "SQL-Fehler: no such table: nix"},
  };
  // Lua's long brackets pass quotes and line breaks through unescaped; the SQL must not contain
  // "]]".
  for (const Case& c : cases) EXPECT_EQ(error("sql_query([[" + c.sql + "]])"), c.message) << c.sql;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM caches"), "3");
  // SQLite would treat an unbound parameter as NULL; here it is an error.
  EXPECT_TRUE(error("sql_query('SELECT ?1')").starts_with("SQL-Fehler: "));
  // The smallest 64-bit integer has no positive counterpart, so abs() fails while the row is
  // computed and not when the statement is prepared. Such errors carry the same prefix.
  EXPECT_EQ(error("sql_query(\"SELECT abs(-9223372036854775807 - 1)\")"), "SQL-Fehler: integer overflow");
}

TEST_F(MacroApi, SqlQueryCapsTheRows) {
  // The recursion has no end, so only the row limit stops it. Exceeding it is an error, not a
  // shortened result.
  EXPECT_EQ(
      error("sql_query('WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n')"),
      "sql_query(): Mehr als 1000000 Ergebniszeilen.");
}

TEST_F(MacroApi, BrowserFunctionsNeedABrowserAndPrivilegedOnesPermission) {
  // The environment built by run() sets up no browser. These two functions report that, while the
  // privileged ones below ask for permission first and so give the other message although the
  // browser is missing too.
  EXPECT_EQ(error("browser_url()"), "Der interne Webbrowser ist in dieser Umgebung nicht verfügbar.");
  EXPECT_EQ(error("send_to_project_gc({'GC1'}, 'x')"),
            "Der interne Webbrowser ist in dieser Umgebung nicht verfügbar.");
  EXPECT_EQ(error("browser_text()"),
            "browser_text() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.");
  EXPECT_EQ(error("browser_wait_selector('a', 5)"),
            "browser_wait_selector() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem "
            "Ausführen.");
}

}  // namespace
}  // namespace trevanto::macros
