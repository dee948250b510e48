#include "macros/macro_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/error_log.h"
#include "db/cache_db_harness.h"
#include "macros/bounded_library.h"
#include "sqlite/sqlite.h"

namespace trevanto::macros {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Probes that work through the run's connection the way data functions do.
void register_probes(Engine& engine, const RunCaptures& run) {
  auto context = run.context;
  engine.register_function("test_rename", {ParamType::String, ParamType::String}, [context](Args a) -> Value {
    sqlite::Statement statement(context->db(),
                                "UPDATE caches SET name = ?1, short_description = ?1 WHERE gc_code = ?2");
    statement.bind(1, a[1].as_string()).bind(2, a[0].as_string()).run();
    if (sqlite3_changes(context->db()) == 0) return false;
    context->changed_codes.insert(a[0].as_string());
    return true;
  });
  engine.register_function("test_delete", {ParamType::String}, [context](Args a) -> Value {
    sqlite::Statement statement(context->db(), "DELETE FROM caches WHERE gc_code = ?1");
    statement.bind(1, a[0].as_string()).run();
    context->changed_codes.erase(a[0].as_string());
    context->deleted_codes.insert(a[0].as_string());
    return true;
  });
  engine.register_function("test_mark", {ParamType::String}, [context](Args a) -> Value {
    context->changed_codes.insert(a[0].as_string());
    return Unit{};
  });
  engine.register_function("test_search", {ParamType::String}, [context](Args a) -> Value {
    context->filter_action.search_text = a[0].as_string();
    return Unit{};
  });
  engine.register_function("test_foreign_keys", {}, [context](Args) -> Value {
    sqlite::Statement statement(context->db(), "PRAGMA foreign_keys");
    statement.step();
    return statement.column_int64(0);
  });
}

class MacroRun : public ::testing::Test {
 protected:
  void SetUp() override {
    harness.exec(
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, short_description) VALUES "
        "('GC1', 'Eins', 'T', 'S', 1, 2, 'erste Beschreibung'), ('GC2', 'Zwei', 'T', 'S', 3, 4, NULL)");
  }

  MacroRunEnvironment environment() {
    MacroRunEnvironment env;
    env.db_path = harness.db_path;
    env.extra_functions = register_probes;
    return env;
  }

  MacroRunResult run(const std::string& code, bool dry_run = false) {
    MacroRunInputs inputs;
    inputs.code = code;
    inputs.dry_run = dry_run;
    return execute_macro(inputs, environment());
  }

  std::string scalar(const std::string& sql) {
    sqlite::Statement statement(harness.db(), sql);
    if (!statement.step()) return "<no row>";
    return statement.column_text(0);
  }

  testing::CacheDbHarness harness;
};

TEST_F(MacroRun, EmptyScriptSucceedsAndFlushesTheIndex) {
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM cache_desc_pending"), "2");
  auto result = run("");
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.output.empty());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM cache_desc_pending"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM cache_desc_fts"), "2");
}

TEST_F(MacroRun, ChangesCommitAndCodesAreReportedSorted) {
  auto result = run("test_rename('GC2', 'Neu')\ntest_mark('GC10')\ntest_mark('GC1')\nprint('fertig')");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.changed_gc_codes, (std::vector<std::string>{"GC1", "GC10", "GC2"}));
  EXPECT_EQ(result.caches_updated, 3u);
  EXPECT_EQ(scalar("SELECT name FROM caches WHERE gc_code = 'GC2'"), "Neu");
  EXPECT_NE(scalar("SELECT short_plain FROM cache_desc_fts WHERE rowid = (SELECT id FROM caches WHERE "
                   "gc_code = 'GC2')")
                .find("neu"),
            std::string::npos);
  auto j = run_result_json(result);
  std::vector<std::string> keys;
  for (auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"success", "dryRun", "output", "error", "errorLine", "cachesUpdated",
                                      "cachesDeleted", "durationMs", "changedGcCodes", "deletedGcCodes"}));
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_TRUE(j["errorLine"].is_null());
}

TEST_F(MacroRun, DryRunReportsButLeavesRowsAndIndex) {
  auto result = run("test_rename('GC1', 'Anders')\ntest_delete('GC2')\ntest_search('abc')", true);
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_TRUE(result.dry_run);
  EXPECT_EQ(result.changed_gc_codes, (std::vector<std::string>{"GC1"}));
  EXPECT_EQ(result.deleted_gc_codes, (std::vector<std::string>{"GC2"}));
  EXPECT_EQ(result.caches_deleted, 1u);
  ASSERT_TRUE(result.filter_action);
  EXPECT_EQ(dump_json(filter_action_json(*result.filter_action)),
            R"({"searchText":"abc","clearFilter":false})");
  EXPECT_EQ(scalar("SELECT name FROM caches WHERE gc_code = 'GC1'"), "Eins");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM caches"), "2");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM cache_desc_pending"), "2");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM cache_desc_fts"), "0");
}

TEST_F(MacroRun, FailuresRollBackAndKeepTheOutput) {
  struct Case {
    std::string code;
    std::string error;
    std::optional<unsigned> line;
  };
  const std::string recursion = "local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end\n";
  const Case cases[] = {
      {"test_rename('GC1', 'X')\nprint('vorher')\nif then", "unexpected symbol near 'then'", 3},
      {"test_rename('GC1', 'X')\nprint('vorher')\nwhile true do end",
       "Makro abgebrochen: mehr als 5000000 Operationen.", 3},
      {"test_rename('GC1', 'X')\nprint('vorher')\nwhile true do pcall(function() while true do end end) end",
       "Makro abgebrochen: mehr als 5000000 Operationen.", 3},
      {"test_rename('GC1', 'X')\nprint('vorher')\n" + recursion + "r(40)",
       "Mehr als 32 verschachtelte Funktionsaufrufe.", 3},
      {"test_rename('GC1', 'X')\nprint('vorher')\ntest_rename('GC1')",
       "Keine passende Funktion: test_rename(string)", 3},
  };
  for (const Case& c : cases) {
    auto result = run(c.code);
    EXPECT_FALSE(result.success) << c.code;
    EXPECT_EQ(result.error, c.error) << c.code;
    EXPECT_EQ(result.error_line, c.line) << c.code;
    bool syntax = c.error.find("symbol") != std::string::npos;
    EXPECT_EQ(result.output, syntax ? std::vector<std::string>{} : std::vector<std::string>{"vorher"})
        << c.code;
    EXPECT_TRUE(result.changed_gc_codes.empty());
    EXPECT_EQ(result.caches_updated, 0u);
    EXPECT_FALSE(result.filter_action);
    EXPECT_EQ(scalar("SELECT name FROM caches WHERE gc_code = 'GC1'"), "Eins") << c.code;
  }
  auto ok = run(recursion + "print(r(20))");
  ASSERT_TRUE(ok.success);
  EXPECT_EQ(ok.output, (std::vector<std::string>{"20"}));
}

TEST_F(MacroRun, OutputIsCappedAt2000LinesAndANotice) {
  const std::string notice = "... (Ausgabe nach 2000 Zeilen gekürzt)";
  for (int lines : {2000, 2001, 5000}) {
    auto result =
        run(fmt::format("for i = 1, {} do if i % 3 == 0 then log(i) elseif i % 3 == 1 then print(i) "
                        "else debug(i) end end",
                        lines));
    ASSERT_TRUE(result.success);
    ASSERT_EQ(result.output.size(), lines == 2000 ? 2000u : 2001u) << lines;
    EXPECT_EQ(result.output[0], "1");
    EXPECT_EQ(result.output[1], "[Zeile 1] 2");
    EXPECT_EQ(result.output[2], "3");
    EXPECT_EQ(result.output.back(), lines == 2000 ? "[Zeile 1] 2000" : notice) << lines;
  }
}

TEST_F(MacroRun, HugeLinesAreCutToTheOutputBudget) {
  auto result = run("local s = string.rep('ä', 15 * 1024 * 1024)\nfor i = 1, 4 do print(s) end\nprint('x')");
  ASSERT_TRUE(result.success) << *result.error;
  ASSERT_EQ(result.output.size(), 5u);
  std::size_t total = 0;
  for (const auto& line : result.output) total += line.size();
  EXPECT_LE(total, kOutputByteLimit);
  EXPECT_EQ(result.output[0].size(), 30u << 20);
  EXPECT_EQ(result.output[2].size() % 2, 0u);  // cut between two characters
  EXPECT_EQ(result.output[4], "");
}

TEST_F(MacroRun, LogShowsValuesInDisplayForm) {
  auto result =
      run("log(nil)\nlog(true)\nlog(5)\nlog(2.5)\nlog(3.0)\nlog('a\\nb')\nlog({1, 2})\nlog({k = 'v'})");
  ASSERT_TRUE(result.success) << *result.error;
  EXPECT_EQ(result.output,
            (std::vector<std::string>{"", "true", "5", "2.5", "3.0", "a\nb", "[1, 2]", "{k = v}"}));
}

TEST_F(MacroRun, InvalidUtf8InOutputAndErrorsBecomesReplacement) {
  auto result = run("print('a\\xffb')\nerror('x\\xfe')");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.output, (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                     "b"}));
  EXPECT_EQ(result.error, "x\xEF\xBF\xBD");
}

TEST_F(MacroRun, ConnectionHasForeignKeysAndIsReleasedAfterTheRun) {
  std::weak_ptr<MacroContext> seen;
  MacroRunInputs inputs;
  inputs.code = "print(test_foreign_keys())";
  auto env = environment();
  env.extra_functions = [&seen](Engine& engine, const RunCaptures& run) {
    register_probes(engine, run);
    seen = run.context;
  };
  auto result = execute_macro(inputs, env);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.output, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(seen.expired());
}

TEST_F(MacroRun, OpenFailureIsAFailedResult) {
  MacroRunInputs inputs;
  inputs.dry_run = true;
  auto env = environment();
  env.db_path = (harness.dir.path() / "missing" / "x.db").string();
  auto result = execute_macro(inputs, env);
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.dry_run);
  EXPECT_EQ(result.error, "Datenbank konnte nicht geöffnet werden: unable to open database file");
  EXPECT_FALSE(result.error_line);
}

TEST_F(MacroRun, CommitFailureRollsBack) {
  // A reader in rollback-journal mode keeps the writer from committing past the busy timeout.
  harness.exec("PRAGMA journal_mode = DELETE");
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(harness.db_path.c_str(), &reader), SQLITE_OK);
  sqlite::Connection reader_connection(reader);
  sqlite::execute_script(reader, "BEGIN; SELECT COUNT(*) FROM caches;");
  auto result = run("test_rename('GC1', 'Gesperrt')");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "Transaktion konnte nicht gespeichert werden: database is locked");
  EXPECT_TRUE(result.changed_gc_codes.empty());
  sqlite::execute_script(reader, "COMMIT;");
  EXPECT_EQ(scalar("SELECT name FROM caches WHERE gc_code = 'GC1'"), "Eins");
}

TEST(MacroRunHome, BoundsDecideWhetherTheRunHasHomeCoordinates) {
  struct Case {
    std::optional<double> lat, lon;
    bool has;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{90.0, -180.0, true}, {-90.0, 180.0, true},        {90.5, 0.0, false},
                        {0.0, 180.1, false},  {48.0, std::nullopt, false}, {std::nullopt, 11.0, false},
                        {inf, 0.0, false},    {std::nan(""), 0.0, false}};
  for (const Case& c : cases) EXPECT_EQ(home_coords_from_settings(c.lat, c.lon).has_value(), c.has);
}

// ---- the command ----

class MacroRunCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testing::TempDir log_dir;
    log_path = log_dir.path() / "error.log";
    app::init_error_log(log_path, log_dir.path());
  }

  static std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  static json args(const std::string& code, bool dry_run) {
    return {{"code", code},
            {"dryRun", dry_run},
            {"filteredGcCodes", json::array()},
            {"selectedGcCodes", json::array()}};
  }

  static inline std::filesystem::path log_path;
};

TEST_F(MacroRunCommand, AnswersTheResultAndLogsFailuresByMode) {
  testing::CacheDbHarness harness;
  harness.state().record.config.home_lat = 90.0;
  harness.state().record.config.home_lon = -180.0;
  auto answer = harness.ok("run_macro", args("print(has_home_coords(), home_lat(), home_lon())", false));
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["output"], ordered_json::array({"true\t90.0\t-180.0"}));
  EXPECT_FALSE(answer.contains("filterAction"));

  harness.state().record.config.home_lat = 90.5;
  answer = harness.ok("run_macro", args("print(has_home_coords(), home_lat())", false));
  EXPECT_EQ(answer["output"], ordered_json::array({"false\tnil"}));

  answer = harness.ok("run_macro", args("x = 1\ny = 2\nif then -- eins", false));
  EXPECT_EQ(answer["success"], false);
  EXPECT_EQ(answer["errorLine"], 3);
  answer = harness.ok("run_macro", args("x = 1\ny = 2\nif else", true));
  EXPECT_EQ(answer["dryRun"], true);
  std::string log = log_text();
  EXPECT_NE(log.find("[macro.run] Zeile 3: unexpected symbol near 'then'"), std::string::npos) << log;
  EXPECT_NE(log.find("[macro.dry_run] Zeile 3: unexpected symbol near 'else'"), std::string::npos) << log;
}

TEST_F(MacroRunCommand, ArgumentsAndMissingDatabase) {
  testing::CacheDbHarness closed(false);
  auto outcome = closed.call("run_macro", args("", false));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  EXPECT_EQ(log_text().find("Keine aktive Datenbank"), std::string::npos);

  testing::CacheDbHarness harness;
  json no_dry = args("", false);
  no_dry.erase("dryRun");
  outcome = harness.call("run_macro", no_dry);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("dryRun"), std::string::npos) << outcome.text;
  json with_null = args("", false);
  with_null["allowBrowserControl"] = nullptr;
  EXPECT_TRUE(harness.call("run_macro", with_null).ok);
}

// Each way a script could run past its limits ends with the limit's error through the command, rolls back
// what the script wrote and leaves the database free for the next write.
TEST_F(MacroRunCommand, EveryWayPastTheLimitsEndsAndFreesTheDatabase) {
  testing::CacheDbHarness harness;
  harness.exec(
      "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon) VALUES ('GC1', 'Eins', 'T', 'S', "
      "1, 2)");
  const std::string limit = "Makro abgebrochen: mehr als 5000000 Operationen.";
  struct Case {
    const char* name;
    std::string code;
    std::string error;
  };
  const std::string loop = "while true do end";
  const std::string mb = "local s = ('x'):rep(990000)\n";
  const std::string numbers = "local t = {}\nfor i = 1, 100000 do t[i] = 65 + i % 26 end\n";
  const std::vector<Case> cases = {
      {"handler of error()", "xpcall(error, function() " + loop + " end)", limit},
      {"handler after the limit", "xpcall(function() " + loop + " end, function() " + loop + " end)", limit},
      {"handler after the depth limit",
       "local function r() return 1 + r() end\nxpcall(r, function() " + loop + " end)", limit},
      {"handler of an error that loops", "xpcall(function() error('x') end, function(m) " + loop + " end)",
       limit},
      {"finalizer", "setmetatable({}, {__gc = function() " + loop + " end})\ncollectgarbage()",
       kFinalizerRefused},
      {"finalizer through a host metatable",
       "rawset(getmetatable(caches()), '__gc', function() " + loop +
           " end)\n"
           "for i = 1, 100 do caches() end\ncollectgarbage()\n" +
           loop,
       limit},
      {"backtracking find", "print(('a'):rep(40):find(('a?'):rep(40) .. ('a'):rep(40)))", limit},
      {"lazy match on 30 KB", "print(string.match(('x'):rep(30000), '.-.-.-b'))", limit},
      {"gmatch", "for m in ('x'):rep(30000):gmatch('.-.-.-b') do end", limit},
      {"gsub", "print(('x'):rep(30000):gsub('.-.-.-b', ''))", limit},
      {"string.rep of nothing", "print(#string.rep('', math.maxinteger))", limit},
      {"table.move", "table.move({}, 1, math.maxinteger - 1, 2)", limit},
      // Library calls that each do up to a million steps.
      {"table.unpack", "local e = {}\nwhile true do table.unpack(e, 1, 990000) end", limit},
      {"select of an unpack", "local e = {}\nwhile true do select('#', table.unpack(e, 1, 990000)) end",
       limit},
      {"string.byte", mb + "while true do s:byte(1, -1) end", limit},
      {"utf8.codepoint", mb + "while true do utf8.codepoint(s, 1, -1) end", limit},
      {"string.unpack", mb + "local f = ('c1'):rep(990000)\nwhile true do string.unpack(f, s) end", limit},
      {"table.concat of strings",
       "local t = {}\nfor i = 1, 990000 do t[i] = '' end\nwhile true do table.concat(t) end", limit},
      {"table.concat of numbers",
       "local t = {}\nfor i = 1, 500000 do t[i] = i end\nwhile true do table.concat(t) end", limit},
      {"table.sort of numbers",
       "local t = {}\nfor i = 1, 300000 do t[i] = (i * 7919) % 300007 end\nwhile true do table.sort(t) end",
       limit},
      {"table.sort of strings",
       "local t = {}\nfor i = 1, 100000 do t[i] = tostring((i * 7919) % 100003) end\n"
       "while true do table.sort(t) end",
       limit},
      {"utf8.char", numbers + "while true do utf8.char(table.unpack(t)) end", limit},
      {"string.char", numbers + "while true do string.char(table.unpack(t)) end", limit},
      {"string.format",
       numbers + "local f = ('%d'):rep(#t)\nwhile true do string.format(f, table.unpack(t)) end", limit},
      {"string.pack", numbers + "local f = ('i4'):rep(#t)\nwhile true do string.pack(f, table.unpack(t)) end",
       limit},
      {"math.max", numbers + "while true do math.max(table.unpack(t)) end", limit},
      {"case and order", mb + "while true do s:upper() s:lower() s:reverse() end", limit},
      {"string.sub and rep", mb + "while true do s:sub(2, -2) s:rep(2) end", limit},
      {"quoting", mb + "while true do string.format('%q', s) end", limit},
      {"utf8.len and offset", mb + "while true do utf8.len(s) utf8.offset(s, #s) utf8.offset(s, -#s) end",
       limit},
      {"tonumber", "local s = ('9'):rep(990000)\nwhile true do tonumber(s) end", limit},
      {"__index chain", "local t = {}\nfor i = 1, 2000 do t = setmetatable({}, {__index = t}) end\n" + loop,
       kIndexChainRefused},
      {"__index chain from its head",
       "local t = {}\nlocal c = t\nfor i = 1, 2000 do local n = {} setmetatable(c, {__index = n}) c = n end",
       kIndexChainRefused},
      {"__newindex chain",
       "local t = {}\nfor i = 1, 2000 do t = setmetatable({}, {__newindex = t}) end\n" + loop,
       kNewindexChainRefused},
  };
  for (const Case& c : cases) {
    auto answer = harness.ok("run_macro", args("set_name('GC1', 'Geändert')\n" + c.code, false));
    EXPECT_EQ(answer["success"], false) << c.name;
    EXPECT_EQ(answer["error"], c.error) << c.name;
    EXPECT_TRUE(answer["errorLine"].is_number()) << c.name;
    sqlite::Statement name(harness.db(), "SELECT name FROM caches WHERE gc_code = 'GC1'");
    ASSERT_TRUE(name.step());
    EXPECT_EQ(name.column_text(0), "Eins") << c.name;
    // The run let go of its transaction: a write answers at once instead of waiting for the lock.
    auto flag = harness.call("set_cache_user_flag", {{"gcCode", "GC1"}, {"userFlag", true}});
    EXPECT_TRUE(flag.ok) << c.name << ": " << flag.text;
    harness.exec("UPDATE caches SET user_flag = 0");
  }
  // A normal macro of about 4,000,000 operations still runs and writes.
  auto answer =
      harness.ok("run_macro", args("set_name('GC1', 'Geändert')\nfor i = 1, 3900000 do end", false));
  EXPECT_EQ(answer["success"], true) << answer.dump();
  sqlite::Statement name(harness.db(), "SELECT name FROM caches WHERE gc_code = 'GC1'");
  ASSERT_TRUE(name.step());
  EXPECT_EQ(name.column_text(0), "Geändert");
}

}  // namespace
}  // namespace trevanto::macros
