#include "macros/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanto::macros {
namespace {

struct Ran {
  std::optional<ScriptFailure> failure;
  std::vector<std::string> lines;
};

Ran run_script(const std::string& code, EngineLimits limits = {},
               const std::function<void(Engine&)>& setup = {}) {
  Ran ran;
  Engine engine(limits);
  engine.set_print_hook([&](std::string_view text) { ran.lines.emplace_back(text); });
  engine.set_debug_hook([&](std::string_view text, int line) {
    ran.lines.push_back(line > 0 ? fmt::format("[Zeile {}] {}", line, text) : std::string(text));
  });
  if (setup) setup(engine);
  ran.failure = engine.run(code);
  return ran;
}

std::string error_of(const Ran& ran) { return ran.failure ? ran.failure->message : "<none>"; }

TEST(MacroEngine, PrintJoinsWithTabsAndDebugNamesTheLine) {
  auto ran = run_script("print(1, 2.5, nil, true, 'x')\n\ndebug(3)\nprint()");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"1\t2.5\tnil\ttrue\tx", "[Zeile 3] 3", ""}));
}

TEST(MacroEngine, DebugWithoutPositionHasNoPrefix) {
  auto ran = run_script("pcall(debug, 'x')");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"x"}));
}

TEST(MacroEngine, ErrorsLoseTheirPrefixAndKeepTheLine) {
  struct Case {
    const char* code;
    const char* message;
    std::optional<unsigned> line;
  };
  const Case cases[] = {
      {"local x = 1\nos.execute('ls')", "attempt to call a nil value (field 'execute')", 2},
      {"x = 1\ny = 2\nif then", "unexpected symbol near 'then'", 3},
      {"error('kaputt')", "kaputt", 1},
      {"error('ohne', 0)", "ohne", std::nullopt},
      {"error({})", "(error object is a table value)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto ran = run_script(c.code);
    ASSERT_TRUE(ran.failure) << c.code;
    EXPECT_EQ(ran.failure->message, c.message) << c.code;
    EXPECT_EQ(ran.failure->line, c.line) << c.code;
  }
}

TEST(MacroEngine, SandboxHasNoFilesProcessesOrBytecode) {
  const char* absent[] = {"io",         "require",   "dofile",    "loadfile", "package",
                          "os.execute", "os.getenv", "os.remove", "os.exit",  "string.dump"};
  for (const char* name : absent) {
    auto ran = run_script(fmt::format("assert({} == nil, '{}')", name, name));
    EXPECT_FALSE(ran.failure) << name << ": " << error_of(ran);
  }
  auto ran = run_script("print(type(os.time()), type(os.clock()), type(os.date('%Y')), os.difftime(2, 1))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines[0], "number\tnumber\tstring\t1.0");
  // A binary chunk is refused, also when the script asks for mode "b".
  ran = run_script("local f, e = load('\\27Lua', 'x', 'b')\nprint(f, e)");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_NE(ran.lines[0].find("attempt to load a binary chunk"), std::string::npos) << ran.lines[0];
  ran = run_script("print(load('return 1 + 1')())");
  EXPECT_EQ(ran.lines[0], "2");
}

TEST(MacroEngine, OperationBudgetIsFinalEvenUnderPcall) {
  const char* loops[] = {
      "while true do end",
      "local n = 0\nwhile true do\n  pcall(function() while true do n = n + 1 end end)\nend",
      "for i = 1, 10 do\n  pcall(function() while true do end end)\nend\nprint('weiter')",
  };
  for (const char* code : loops) {
    auto ran = run_script(code);
    ASSERT_TRUE(ran.failure) << code;
    EXPECT_EQ(ran.failure->message, "Makro abgebrochen: mehr als 5000000 Operationen.") << code;
    EXPECT_TRUE(ran.failure->line.has_value()) << code;
    EXPECT_TRUE(ran.lines.empty()) << code;
  }
}

TEST(MacroEngine, ScriptsBelowTheBudgetRun) {
  auto ran = run_script("local s = 0\nfor i = 1, 1000000 do s = s + i end\nprint(s)");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines[0], "500000500000");
}

TEST(MacroEngine, CallDepthLimitIsCatchable) {
  const char* recursion = "local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end\n";
  auto ran = run_script(std::string(recursion) + "print(r(20))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines[0], "20");
  ran = run_script(std::string(recursion) + "print(r(40))");
  ASSERT_TRUE(ran.failure);
  EXPECT_EQ(ran.failure->message, "Mehr als 32 verschachtelte Funktionsaufrufe.");
  EXPECT_EQ(ran.failure->line, 1u);
  ran = run_script(std::string(recursion) + "local ok, e = pcall(r, 40)\nprint(ok, e)\nprint(r(5))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines,
            (std::vector<std::string>{"false\tMehr als 32 verschachtelte Funktionsaufrufe.", "5"}));
}

TEST(MacroEngine, CaughtErrorsDoNotShrinkTheCallBudget) {
  // Errors unwind frames without return events; the frame count must still come out right.
  auto ran = run_script(
      "local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end\n"
      "local function boom(n) if n == 0 then error('x') end return boom(n - 1) + 0 end\n"
      "for i = 1, 200 do pcall(boom, 25) pcall(r, 40) end\n"
      "print(r(30))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"30"}));
}

TEST(MacroEngine, MemoryCapIsFinal) {
  EngineLimits limits;
  limits.memory_limit = 8u << 20;
  const char* bombs[] = {
      "local t = {}\nfor i = 1, 1e9 do t[i] = i end",
      "local s = 'x'\nwhile true do s = s .. s end",
      "local t = {}\nwhile true do pcall(function() t[#t + 1] = string.rep('x', 1 << 20) end) end",
  };
  for (const char* code : bombs) {
    auto ran = run_script(code, limits);
    ASSERT_TRUE(ran.failure) << code;
    EXPECT_EQ(ran.failure->message, "Makro abgebrochen: Speicherlimit von 8 MB überschritten.") << code;
  }
}

TEST(MacroEngine, MapsIterateInKeyOrderAndEachWalksArrays) {
  auto ran = run_script(
      "local m = sample()\nfor k, v in pairs(m) do print(k, v) end\nfor v in each(m.a) do print(v) end\n"
      "print(m.c == null, tostring(null))",
      {}, [](Engine& engine) {
        engine.register_function("sample", {}, [](Args) -> Value {
          return Map{{"b", 2}, {"a", Array{1, Unit{}, "x"}}, {"c", Unit{}}};
        });
      });
  ASSERT_FALSE(ran.failure) << error_of(ran);
  ASSERT_EQ(ran.lines.size(), 7u);
  EXPECT_EQ(ran.lines[0].substr(0, 2), "a\t");
  EXPECT_EQ(ran.lines[1], "b\t2");
  EXPECT_EQ(ran.lines[2], "c\tnull");
  EXPECT_EQ(ran.lines[3], "1");
  EXPECT_EQ(ran.lines[4], "null");
  EXPECT_EQ(ran.lines[5], "x");
  EXPECT_EQ(ran.lines[6], "true\tnull");
}

void register_probes(Engine& engine) {
  using P = ParamType;
  engine.register_function("distance_km", {P::Float, P::Float, P::Float, P::Float},
                           [](Args a) -> Value { return a[0].as_float() + a[3].as_float(); });
  engine.register_function("pick", {P::String}, [](Args) -> Value { return "one"; });
  engine.register_function("pick", {P::String, P::Int}, [](Args a) -> Value { return a[1].as_int(); });
  engine.register_function("pick", {P::String, P::Map},
                           [](Args a) -> Value { return static_cast<std::int64_t>(a[1].as_map().size()); });
  engine.register_function("list", {P::Array}, [](Args a) -> Value { return a[0]; });
  engine.register_function("anything", {P::Any}, [](Args a) -> Value { return a[0]; });
  engine.register_function("fails", {}, [](Args) -> Value { script_error_from_text("DB-Fehler: kaputt"); });
}

TEST(MacroEngine, CallsReachTheMatchingRegistration) {
  struct Case {
    const char* code;
    const char* printed;
  };
  const Case cases[] = {
      {"print(distance_km(1, 2, 3, 4))", "5.0"},
      {"print(pick('a'))", "one"},
      {"print(pick('a', 7))", "7"},
      {"print(pick('a', 7.0))", "7"},
      {"print(pick('a', {x = 1, y = 2}))", "2"},
      {"print(pick('a', {}))", "0"},
      {"print(pick('a', nil))", "one"},
      {"print(#list({}))", "0"},
      {"print(list({1, 2, 3})[3])", "3"},
      {"print(anything(nil))", "nil"},
      {"print(anything({k = {1, 2}}).k[2])", "2"},
      {"print(pcall(fails))", "false\tDB-Fehler: kaputt"},
      {"print(pcall(pick, 1))", "false\tKeine passende Funktion: pick(int)"},
      {"print(pcall(distance_km, 'a', 1, 2, 3))",
       "false\tKeine passende Funktion: distance_km(string, int, int, int)"},
      {"print(pcall(pick, 'a', 1.5))", "false\tKeine passende Funktion: pick(string, float)"},
      {"print(pcall(list, {1, x = 2}))", "false\tKeine passende Funktion: list(table)"},
      {"print(pcall(anything, {1, x = 2}))", "false\tanything(): Tabelle ist weder Array noch Map."},
      {"print(pcall(anything, '\\xff'))", "false\tanything(): Text ist kein gültiges UTF-8."},
      {"local t = {}\nt[1] = t\nprint(pcall(anything, t))",
       "false\tanything(): Tabelle ist zu tief verschachtelt."},
  };
  for (const Case& c : cases) {
    auto ran = run_script(c.code, {}, register_probes);
    ASSERT_FALSE(ran.failure) << c.code << ": " << error_of(ran);
    ASSERT_EQ(ran.lines.size(), 1u) << c.code;
    EXPECT_EQ(ran.lines[0], c.printed) << c.code;
  }
}

TEST(MacroEngine, UncaughtFunctionErrorCarriesTheCallingLine) {
  auto ran = run_script("local a = 1\n\nfails()", {}, register_probes);
  ASSERT_TRUE(ran.failure);
  EXPECT_EQ(ran.failure->message, "DB-Fehler: kaputt");
  EXPECT_EQ(ran.failure->line, 3u);
}

TEST(MacroEngine, StripPosition) {
  std::string message = "macro:12: boom";
  EXPECT_EQ(strip_position(message), 12u);
  EXPECT_EQ(message, "boom");
  message = "macro:x: boom";
  EXPECT_EQ(strip_position(message), std::nullopt);
  EXPECT_EQ(message, "macro:x: boom");
}

}  // namespace
}  // namespace trevanto::macros

namespace trevanto::macros {
namespace {

// Maps with deferred fields: loaded once, on the first read of one of them, by pairs, and when the map
// goes back to a native function; a load failure is the script's error.
TEST(MacroEngine, DeferredFieldsLoadOnFirstUse) {
  int loads = 0;
  std::string echoed;
  auto fields = std::make_shared<DeferredFields>();
  fields->row_key = "id";
  fields->names = {"long", "short"};
  fields->load = [&](const Value& key) -> Map {
    ++loads;
    if (key.as_string() == "bad") throw ScriptError("DB-Fehler: kaputt");
    return {{"long", Value("L" + key.as_string())}, {"short", Value("S" + key.as_string())}};
  };
  auto setup = [&](Engine& engine) {
    engine.register_function("rows", {}, [fields](Args) -> Value {
      return Array{Value(Map{{"id", Value("a")}, {"n", Value(1)}}, fields),
                   Value(Map{{"id", Value("b")}, {"n", Value(2)}}, fields),
                   Value(Map{{"id", Value("bad")}}, fields)};
    });
    engine.register_function("echo", {ParamType::Map}, [&](Args a) -> Value {
      echoed = display_text(a[0]);
      return Unit{};
    });
    engine.register_function("loads", {}, [&](Args) -> Value { return loads; });
  };
  auto ran = run_script(
      "local r = rows() print(loads(), rawget(r[1], 'long'), r[1].missing)\n"
      "print(r[1].long, r[1].short, loads())\n"
      "local keys = '' for k in pairs(r[2]) do keys = keys .. k .. ' ' end print(keys, loads())\n"
      "r[1].short = nil echo(r[1]) print(loads())\n"
      "print(pcall(function() return r[3].short end))",
      {}, setup);
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"0\tnil\tnil", "La\tSa\t1", "id long n short \t2", "2",
                                                 "false\tDB-Fehler: kaputt"}));
  // Read once, the fields stay the script's: a field set to nil is not loaded again.
  EXPECT_EQ(echoed, "{id = a, long = La, n = 1}");
}

}  // namespace
}  // namespace trevanto::macros
