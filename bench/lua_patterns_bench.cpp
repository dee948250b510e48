// The engine's pattern functions beside stock lua5.4 running the same code: find, match, gmatch and gsub
// on a 1 MB subject, and a flag loop over many short descriptions. Each script times its own work with
// os.clock(); the counters are the medians of both and their factor (ours over stock).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "macros/engine.h"

namespace {

using namespace trevanto::macros;

// A 1 MB subject of words, numbers and spaces.
constexpr const char* kSubject =
    "local parts = {}\n"
    "for i = 1, 120000 do parts[i] = (i % 7 == 0) and ('N' .. i) or ('word' .. (i % 13)) end\n"
    "local s = table.concat(parts, ' '):sub(1, 1 << 20)\n";

// Many short texts as a flag loop sees them: flags the unfound ones whose text names a parking spot.
constexpr const char* kFlagLoop =
    "local caches = {}\n"
    "for i = 1, 20000 do caches[i] = {code = 'GC' .. i, found = i % 3 == 0, text = ('Ein Cache im Wald, ' .. "
    "i .. "
    "' m vom Weg. '):rep(8) .. (i % 5 == 0 and 'Parkplatz N 50 12.345' or '')} end\n";

struct Case {
  const char* name;
  const char* setup;
  const char* work;
};

const Case kCases[] = {
    {"find a pattern that is not there", kSubject, "for i = 1, 5 do local a = s:find('%d+x') end"},
    {"find plain", kSubject, "for i = 1, 20 do local a = s:find('word99', 1, true) end"},
    {"find a 64 KB needle at the start", kSubject,
     "local needle = s:sub(1, 65536) for i = 1, 200 do local a = s:find(needle, 1, true) end"},
    {"match with captures and an anchor", kSubject,
     "for i = 1, 5 do local a, b = s:match('(%a+)(%d+)$') end"},
    {"gmatch words", kSubject, "local n = 0 for w in s:gmatch('%a+') do n = n + 1 end"},
    {"gmatch captures", kSubject, "local n = 0 for k, v in s:gmatch('(N)(%d+)') do n = n + 1 end"},
    {"gsub with a string", kSubject, "local r, n = s:gsub('(%w+)', '<%1>')"},
    {"gsub with a table", kSubject, "local r, n = s:gsub('%a+', {word1 = 'x', word2 = false})"},
    {"gsub with a function", kSubject, "local r, n = s:gsub('%d+', function(d) return #d end)"},
    {"flag loop", kFlagLoop,
     "local flagged = 0\n"
     "for _, c in ipairs(caches) do\n"
     "  if not c.found and c.text:find('Parkplatz', 1, true) and c.text:match('N (%d+) ([%d%.]+)') then\n"
     "    flagged = flagged + 1\n"
     "  end\n"
     "  if c.code:match('^GC%w+$') and select(2, c.text:gsub('%a+', '')) > 0 then flagged = flagged + 0 end\n"
     "end"},
};

std::string script_of(const Case& c) {
  return std::string(c.setup) + "local t = os.clock()\n" + c.work + "\nprint(os.clock() - t)\n";
}

double run_ours(const std::string& script) {
  EngineLimits limits;
  limits.max_operations = 100'000'000'000;
  limits.memory_limit = std::size_t{2} << 30;
  Engine engine(limits);
  std::string printed;
  engine.set_print_hook([&](std::string_view text) { printed = text; });
  if (auto failure = engine.run(script)) std::fprintf(stderr, "engine: %s\n", failure->message.c_str());
  return std::atof(printed.c_str());
}

double run_stock(const std::string& script) {
  char path[] = "/tmp/lua_patterns_benchXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  close(fd);
  std::ofstream(path) << script;
  std::string command = std::string("lua5.4 ") + path;
  FILE* pipe = popen(command.c_str(), "r");
  char line[128] = {0};
  if (pipe) {
    if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
    pclose(pipe);
  }
  std::remove(path);
  return std::atof(line);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PatternsBesideStockLua(benchmark::State& state, const Case& c) {
  std::string script = script_of(c);
  std::vector<double> ours, stock;
  for (auto _ : state) {
    double o = run_ours(script);
    double s = run_stock(script);
    ours.push_back(o);
    stock.push_back(s);
    state.SetIterationTime(o);
  }
  state.counters["ours_ms"] = median(ours) * 1e3;
  state.counters["lua5.4_ms"] = median(stock) * 1e3;
  state.counters["factor"] = median(stock) > 0 ? median(ours) / median(stock) : 0;
}

[[maybe_unused]] const bool kRegistered = [] {
  if (std::system("lua5.4 -v > /dev/null 2>&1") != 0)
    std::fprintf(stderr, "lua5.4 is missing: run scripts/setup.sh\n");
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark(c.name, BM_PatternsBesideStockLua, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
