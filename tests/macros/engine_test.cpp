#include "macros/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/bounded_library.h"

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

// Ways around the count hook: a message handler (Lua runs it inside the hook, with hooks off), finalizers
// (run with hooks off), matching and loops in C. Each must end at the operation limit.
TEST(MacroEngine, EveryPathOfTheScriptsWorkEndsAtTheOperationLimit) {
  const std::string limit = "Makro abgebrochen: mehr als 5000000 Operationen.";
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"handler of error()", "xpcall(error, function() while true do end end)"},
      {"handler after the limit",
       "xpcall(function() while true do end end, function() while true do end end)"},
      {"handler after the depth limit",
       "local function r() return 1 + r() end\nxpcall(r, function() while true do end end)"},
      {"handler that raises again", "xpcall(error, function(m) error(m) end)\nwhile true do end"},
      {"handler of a handler",
       "xpcall(function() xpcall(error, function() while true do end end) end, function() while true do end "
       "end)"},
      {"handler under pcall", "while true do pcall(xpcall, error, function() while true do end end) end"},
      {"backtracking find",
       "local s = ('a'):rep(40)\nlocal p = ('a?'):rep(40) .. ('a'):rep(40)\nprint(s:find(p))"},
      {"lazy match on 30 KB", "local s = ('x'):rep(30000)\nprint(string.match(s, '.-.-.-b'))"},
      {"gmatch", "for m in ('a'):rep(40):gmatch(('a?'):rep(40) .. ('a'):rep(40)) do print(m) end"},
      {"gsub", "local s = ('x'):rep(30000)\nprint(s:gsub('.-.-.-b', ''))"},
      {"balanced match", "local s = ('('):rep(100000)\nfor i = 1, 1000 do s:find('%b()') end"},
      {"plain find", "local s = ('x'):rep(1 << 24)\nfor i = 1, 1e6 do s:find('y', 1, true) end"},
      {"string.rep of nothing", "print(#string.rep('', math.maxinteger))"},
      {"string.rep with an empty separator", "print(#('').rep('', math.maxinteger, ''))"},
      {"table.move", "table.move({}, 1, math.maxinteger - 1, 2)"},
      {"table.insert with a huge length",
       "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end})\ntable.insert(t, 1, "
       "'x')"},
      {"table.remove with a huge length",
       "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end})\ntable.remove(t, 1)"},
      {"C function as __index",
       "table.concat(setmetatable({}, {__index = table.concat}), '', 1, math.maxinteger)"},
      {"copying large strings", "local s = ('x'):rep(1 << 24)\nwhile true do local t = s .. s end"},
      {"scanning large strings", "local s = ('x'):rep(1 << 24)\nwhile true do utf8.len(s) s:upper() end"},
      {"loading large chunks", "local s = '--' .. ('x'):rep(1 << 24)\nwhile true do load(s) end"},
      {"collecting a large heap",
       "local t = {}\nfor i = 1, 200000 do t[i] = {i} end\nwhile true do collectgarbage() end"},
  };
  for (const Case& c : cases) {
    auto ran = run_script(c.code);
    ASSERT_TRUE(ran.failure) << c.name;
    EXPECT_EQ(ran.failure->message, limit) << c.name;
    EXPECT_TRUE(ran.failure->line.has_value()) << c.name;
    EXPECT_TRUE(ran.lines.empty()) << c.name;
  }
}

TEST(MacroEngine, FinalizersAreRefusedAndHostMetatablesStayWithout) {
  auto ran = run_script(
      "local ok, e = pcall(setmetatable, {}, {__gc = function() end})\nprint(ok, e)\n"
      "setmetatable({}, {__gc = false})");
  ASSERT_TRUE(ran.failure);
  EXPECT_EQ(ran.failure->message, kFinalizerRefused);
  EXPECT_EQ(ran.failure->line, 3u);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{std::string("false\t") + kFinalizerRefused}));

  // A __gc put into the metatable the host gives its arrays never reaches a new array.
  ran = run_script(
      "local mt = getmetatable(list())\n"
      "rawset(mt, '__gc', function() while true do end end)\n"
      "for i = 1, 1000 do list() end\n"
      "collectgarbage()\n"
      "print(rawget(getmetatable(list()), '__gc'))",
      {}, [](Engine& engine) {
        engine.register_function("list", {}, [](Args) -> Value { return Value(Array{Value(1)}); });
      });
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"nil"}));
  // A metatable without __gc still works, and a field added later is no finalizer in Lua.
  ran = run_script("local t = setmetatable({}, {__index = function(_, k) return k * 2 end})\nprint(t[21])");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"42"}));
}

TEST(MacroEngine, XpcallKeepsItsAnswers) {
  auto ran = run_script(
      "print(xpcall(function(a, b) return a + b, 'x' end, print, 2, 3))\n"
      "print(xpcall(error, function(m) return 'H:' .. m end, 'boom', 0))\n"
      "print(xpcall(function() local t = nil; return t.x end, function(m) return (m:gsub('^macro:%d+: ', "
      "'')) end))\n"
      "local function r() return 1 + r() end\n"
      "print(xpcall(r, function(m) return 'tief: ' .. m end))\n"
      "print(xpcall(error, function(m) error('wieder') end, 'x'))\n"
      "print(pcall(xpcall, print))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{
                           "true\t5\tx",
                           "false\tH:boom",
                           "false\tattempt to index a nil value (local 't')",
                           "false\ttief: Mehr als 32 verschachtelte Funktionsaufrufe.",
                           "false\tmacro:6: wieder",
                           "false\tbad argument #2 to 'xpcall' (function expected, got no value)",
                       }));
}

TEST(MacroEngine, PatternFunctionsAnswerAsLuaDoes) {
  auto ran = run_script(
      "print(('hello world'):find('o w'))\n"
      "print(('hello world'):find('l+'))\n"
      "print(('hello'):find('l', 1, true), ('a.b'):find('.', 1, true), ('abc'):find('', 10))\n"
      "print(string.match('key = value', '(%w+)%s*=%s*(%w+)'))\n"
      "print(string.match('hello', '()ll()'))\n"
      "print(string.match('  trim  ', '^%s*(.-)%s*$') .. '|')\n"
      "print(string.match('THE (quick) fox', '%f[%a]%a+', 5), ('x(a(b)c)y'):match('%b()'))\n"
      "print(string.match('abcabc', '(abc)%1'), ('2024-05-01'):match('^(%d+)-(%d+)-(%d+)$'))\n"
      "local words = {}\nfor w in ('one two  three'):gmatch('%a+') do words[#words + 1] = w end\n"
      "print(table.concat(words, ','))\n"
      "for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do print(k, v) end\n"
      "for w in ('abc'):gmatch('', 3) do print('leer') end\n"
      "print(('hello world'):gsub('o', '0'))\n"
      "print(('hello world'):gsub('(%w+)', '<%1>'), ('abc'):gsub('', '-'))\n"
      "print(('$name is $age'):gsub('%$(%w+)', {name = 'Anna', age = 7}))\n"
      "print(('abc'):gsub('%w', function(c) return c:upper() .. '.' end, 2))\n"
      "print(('x'):gsub('x', '%%'), pcall(string.gsub, 'x', 'x', '%2'))\n"
      "print(pcall(string.find, 'a', '[a'), pcall(string.match, 'a', '%'))\n"
      "print(pcall(string.rep))\n"
      "print(('abcabc'):find('()(b)()%1'), ('abab'):match('(ab)%1'))");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{
                           "5\t7",
                           "3\t4",
                           "3\t2\tnil",
                           "key\tvalue",
                           "3\t5",
                           "trim|",
                           "quick\t(a(b)c)",
                           "abc\t2024\t05\t01",
                           "one,two,three",
                           "a\t1",
                           "b\t2",
                           "leer",
                           "leer",
                           "hell0 w0rld\t2",
                           "<hello> <world>\t-a-b-c-\t4",
                           "Anna is 7\t2",
                           "A.B.c\t2",
                           "%\tfalse\tinvalid capture index %2",
                           "false\tfalse\tmalformed pattern (ends with '%')",
                           "false\tbad argument #1 to 'string.rep' (string expected, got no value)",
                           "nil\tab",  // a back reference to a position capture matches nothing
                       }));
}

TEST(MacroEngine, TableFunctionsAnswerAsLuaDoes) {
  auto ran = run_script(
      "local t = {1, 2, 3}\ntable.insert(t, 'x')\ntable.insert(t, 1, 'y')\n"
      "print(table.concat(t, ','), table.remove(t), table.remove(t, 1), table.concat(t, ','))\n"
      "print(table.remove({}), #table.move({1, 2, 3}, 1, 3, 2), pcall(table.insert, {}, 5, 'x'))\n"
      "print(pcall(table.insert, {}, 1, 2, 3))\n"
      "print(string.rep('ab', 3, '-'), tonumber('0x10'), tonumber('z', 36), utf8.len('äö'), ('Ab'):upper())");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{
                           "y,1,2,3,x\tx\ty\t1,2,3",
                           "nil\t4\tfalse\tbad argument #2 to 'table.insert' (position out of bounds)",
                           "false\twrong number of arguments to 'insert'",
                           "ab-ab-ab\t16\t35\t2\tAB",
                       }));
}

// insert, remove and concat: positions, defaults, the items they move through metamethods, and their
// argument errors.
TEST(MacroEngine, ListFunctionsFollowTheirPositionsAndErrors) {
  struct Case {
    const char* code;
    const char* printed;
  };
  const std::string proxy =
      "local log = {}\n"
      "local p = setmetatable({}, {__len = function() return 2 end, __index = function(_, k) return k * 10 "
      "end, __newindex = function(_, k, v) log[#log + 1] = k .. '=' .. tostring(v) end})\n";
  const Case cases[] = {
      {"local t = {1, 2, 3} print(table.remove(t, 1), table.concat(t, ','))", "1\t2,3"},
      {"local t = {1, 2, 3} print(table.remove(t, 4), #t, table.remove({}, 0), table.remove({}))",
       "nil\t3\tnil\tnil"},
      {"local t = {'a', 'b', 'c'} table.insert(t, 4, 'd') table.insert(t, 2, 'x') print(table.concat(t), #t)",
       "axbcd\t5"},
      {"print(pcall(table.insert, {1, 2}, 0, 'x'))",
       "false\tbad argument #2 to 'table.insert' (position out of bounds)"},
      {"print(pcall(table.insert, {1, 2}, 4, 'x'))",
       "false\tbad argument #2 to 'table.insert' (position out of bounds)"},
      {"print(pcall(table.insert, nil, 1))",
       "false\tbad argument #1 to 'table.insert' (table expected, got nil)"},
      {"print(pcall(table.insert, {}, 'a', 1))",
       "false\tbad argument #2 to 'table.insert' (number expected, got string)"},
      {"print(pcall(table.insert, {}, 1.5, 1))",
       "false\tbad argument #2 to 'table.insert' (number has no integer representation)"},
      {"print(pcall(table.insert, {}))", "false\twrong number of arguments to 'insert'"},
      {"print(pcall(table.remove, {1, 2}, -1))",
       "false\tbad argument #2 to 'table.remove' (position out of bounds)"},
      {"print(pcall(table.remove, 'abc'))",
       "false\tbad argument #1 to 'table.remove' (table expected, got string)"},
      {"print(table.concat({1, 2.5, 'x'}, ','), table.concat({1, 2, 3, 4}, ', ', 2, 3), table.concat({1, 2}, "
       "0))",
       "1,2.5,x\t2, 3\t102"},
      {"print(table.concat({}, 'x') .. '|', table.concat({1, 2}, '', 3, 2) .. '|')", "|\t|"},
      {"print(pcall(table.concat, {1, {}, 3}))",
       "false\tinvalid value (table) at index 2 in table for 'concat'"},
      {"print(pcall(table.concat, {}, '', 1, 1e9))",
       "false\tinvalid value (nil) at index 1 in table for 'concat'"},
      {"print(pcall(table.concat, {true}))",
       "false\tinvalid value (boolean) at index 1 in table for 'concat'"},
      {"print(pcall(table.concat, {}, '', 1, 1.5))",
       "false\tbad argument #4 to 'table.concat' (number has no integer representation)"},
      {"print(pcall(table.concat, 3))",
       "false\tbad argument #1 to 'table.concat' (table expected, got number)"},
      {"print(pcall(table.concat, {1}, {}))",
       "false\tbad argument #2 to 'table.concat' (string expected, got table)"},
      {"print(pcall(table.concat, {'a', 'b'}, '', math.maxinteger - 1, math.maxinteger))",
       "false\tinvalid value (nil) at index 9223372036854775806 in table for 'concat'"},
      {"local t = {[math.maxinteger - 1] = 'a', [math.maxinteger] = 'b'}\n"
       "print(table.concat(t, ',', math.maxinteger - 1, math.maxinteger))",
       "a,b"},
      {"print(table.concat(setmetatable({}, {__index = function(_, k) return k end}), '-', 1, 3))", "1-2-3"},
  };
  for (const Case& c : cases) {
    auto ran = run_script(c.code);
    ASSERT_FALSE(ran.failure) << c.code << ": " << error_of(ran);
    EXPECT_EQ(ran.lines, (std::vector<std::string>{c.printed})) << c.code;
  }
  // Items move through the list's metamethods, as Lua's own functions move them.
  const Case through_metamethods[] = {
      {"table.insert(p, 1, 'a') print(table.concat(log, ' '))", "3=20 2=10 1=a"},
      {"print(table.remove(p, 1), table.concat(log, ' '))", "10\t1=20 2=nil"},
      {"print(table.remove(p), table.concat(log, ' '))", "20\t2=nil"},
      {"table.insert(p, 'z') print(table.concat(log, ' '))", "3=z"},
      {"print(table.remove(p, 3), table.concat(log, ' '))", "30\t3=nil"},
  };
  for (const Case& c : through_metamethods) {
    auto ran = run_script(proxy + c.code);
    ASSERT_FALSE(ran.failure) << c.code << ": " << error_of(ran);
    EXPECT_EQ(ran.lines, (std::vector<std::string>{c.printed})) << c.code;
  }
}

// A call whose work is known from its arguments is charged before it starts: none of the metamethods it
// would call runs.
TEST(MacroEngine, LibraryWorkIsChargedBeforeItIsDone) {
  const std::string limit = "Makro abgebrochen: mehr als 5000000 Operationen.";
  const std::string ticking =
      "local t = setmetatable({}, {__index = function(_, k) tick() return k end, "
      "__newindex = function() tick() end, __len = function() return 1e9 end})\n";
  const char* cases[] = {
      "table.unpack(t, 1, 990000)", "table.sort(t)",
      "table.move(t, 1, 1e9, 2)",   "table.move(t, 1, math.maxinteger - 1, 2)",
      "table.insert(t, 1, 'x')",    "table.remove(t, 1)",
  };
  int ticks = 0;
  auto with_tick = [&](Engine& engine) {
    engine.register_function("tick", {}, [&](Args) -> Value {
      ++ticks;
      return Value();
    });
  };
  for (const char* code : cases) {
    ticks = 0;
    EngineLimits limits;
    limits.max_operations = 100000;
    auto ran = run_script(ticking + code, limits, with_tick);
    ASSERT_TRUE(ran.failure) << code;
    EXPECT_EQ(ran.failure->message, "Makro abgebrochen: mehr als 100000 Operationen.") << code;
    EXPECT_EQ(ticks, 0) << code;
  }
  // Work charged as it goes ends at the limit too, however far the range reaches.
  auto ran = run_script(ticking + "table.concat(t, '', 1, math.maxinteger)", {}, with_tick);
  ASSERT_TRUE(ran.failure);
  EXPECT_EQ(ran.failure->message, limit);
}

// A lookup of an absent key walks an __index (or __newindex) chain in the VM with no hook: chains stay
// short however they are built, and ordinary inheritance works.
TEST(MacroEngine, MetatableChainsStayShort) {
  struct Case {
    const char* name;
    std::string code;
    std::string outcome;  // the printed line, or the error
  };
  auto bottom_up = [](int links, const char* field) {
    return fmt::format(
        "local t = {{x = 1}}\nfor i = 1, {} do t = setmetatable({{}}, {{{} = t}}) end\nprint('made')", links,
        field);
  };
  const Case cases[] = {
      {"32 links", bottom_up(32, "__index") + "\nprint(t.x)", "1"},
      {"33 links", bottom_up(33, "__index"), kIndexChainRefused},
      {"33 __newindex links", bottom_up(33, "__newindex"), kNewindexChainRefused},
      {"built from its head",
       "local t = {x = 1}\nlocal c = t\nfor i = 1, 40 do local n = {} setmetatable(c, {__index = n}) c = n "
       "end",
       kIndexChainRefused},
      {"two halves joined",
       "local function chain(n) local head = {} local c = head for i = 1, n do local nx = {} "
       "setmetatable(c, {__index = nx}) c = nx end return head, c end\n"
       "local a, a_end = chain(20)\nlocal b, b_end = chain(20)\nsetmetatable(a_end, {__index = b})\n"
       "setmetatable(b_end, {__index = {}})",
       kIndexChainRefused},
      {"a loop", "local a, b = {}, {}\nsetmetatable(a, {__index = b})\nsetmetatable(b, {__index = a})",
       kIndexChainRefused},
      {"a table that is its own __index", "local t = {}\nt.__index = t\nsetmetatable(t, t)",
       kIndexChainRefused},
      {"classes",
       "local Base = {}\nBase.__index = Base\nfunction Base.hello() return 'hi' end\n"
       "local Derived = setmetatable({}, {__index = Base})\nDerived.__index = Derived\n"
       "for i = 1, 1000 do setmetatable({}, Derived) end\nprint(setmetatable({}, Derived).hello())",
       "hi"},
      {"refusal is an ordinary error",
       "local t = {}\nt.__index = t\nlocal ok, e = pcall(setmetatable, t, t)\nprint(ok, e, getmetatable(t))",
       std::string("false\t") + kIndexChainRefused + "\tnil"},
  };
  for (const Case& c : cases) {
    auto ran = run_script(c.code);
    if (ran.failure) {
      EXPECT_EQ(ran.failure->message, c.outcome) << c.name;
      EXPECT_TRUE(ran.failure->line.has_value()) << c.name;
    } else {
      ASSERT_FALSE(ran.lines.empty()) << c.name;
      EXPECT_EQ(ran.lines.back(), c.outcome) << c.name;
    }
  }
}

TEST(MacroEngine, OrdinaryWorkFitsTheBudget) {
  // About 4,000,000 instructions, and pattern work on a few thousand descriptions.
  auto ran = run_script("for i = 1, 3900000 do end\nprint('fertig')");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  ran = run_script(
      "local text = ('Ein Cache im Wald, 12 m vom Weg. '):rep(150)\n"
      "local found = 0\n"
      "for i = 1, 3000 do\n"
      "  if text:find('Weg', 1, true) then found = found + 1 end\n"
      "  local words = select(2, text:gsub('%a+', ''))\n"
      "  if text:match('(%d+) m') == '12' then found = found + 1 end\n"
      "end\nprint(found)");
  ASSERT_FALSE(ran.failure) << error_of(ran);
  EXPECT_EQ(ran.lines, (std::vector<std::string>{"6000"}));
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
