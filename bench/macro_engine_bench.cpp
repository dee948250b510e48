// The Lua host's costs with its hooks on: a registered function that only checks its arguments
// (has_home_coords()), beside a bare Lua-to-C call and an empty loop step in a state without hooks; how
// fast an endless loop is stopped by the operation budget; fib(25) with and without the hooks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "macros/engine.h"
#include "macros/script_functions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using namespace trevanto::macros;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 2'000'000;
constexpr const char* kFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nlocal x = fib(25)";

EngineLimits roomy() {
  EngineLimits limits;
  limits.max_operations = 1'000'000'000;
  return limits;
}

// Runs `code` in a fresh engine with every script function and answers the seconds it took.
double run_engine(const std::string& code, EngineLimits limits) {
  Engine engine(limits);
  RunCaptures captures;
  captures.home = HomeCoords{50.1, 8.7};
  register_script_functions(engine, captures);
  auto start = Clock::now();
  auto failure = engine.run(code);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failure && failure->message.find("Operationen") == std::string::npos)
    std::fprintf(stderr, "unexpected: %s\n", failure->message.c_str());
  return seconds;
}

int nop(lua_State*) { return 0; }

// The same in a plain Lua state without hooks.
double run_bare(const std::string& code) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "nop", nop);
  auto start = Clock::now();
  if (luaL_dostring(L, code.c_str()) != LUA_OK) std::fprintf(stderr, "unexpected: %s\n", lua_tostring(L, -1));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  lua_close(L);
  return seconds;
}

std::string loop_of(const char* body) {
  return "for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
}

// Runs `step` once per iteration; the counter is the mean time of one loop step.
template <typename Step>
void per_step(benchmark::State& state, Step&& step) {
  double total = 0;
  for (auto _ : state) {
    double seconds = step();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["ns_per_step"] = total * 1e9 / kCalls / static_cast<double>(state.iterations());
}

void BM_RegisteredCallWithHooks(benchmark::State& state) {
  per_step(state, [] { return run_engine(loop_of("has_home_coords()"), roomy()); });
}
BENCHMARK(BM_RegisteredCallWithHooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EmptyLoopStepWithHooks(benchmark::State& state) {
  per_step(state, [] { return run_engine(loop_of(""), roomy()); });
}
BENCHMARK(BM_EmptyLoopStepWithHooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareLuaToCCall(benchmark::State& state) {
  per_step(state, [] { return run_bare(loop_of("nop()")); });
}
BENCHMARK(BM_BareLuaToCCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareEmptyLoopStep(benchmark::State& state) {
  per_step(state, [] { return run_bare(loop_of("")); });
}
BENCHMARK(BM_BareEmptyLoopStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EndlessLoopStopped(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(run_engine("while true do end", EngineLimits{}));
}
BENCHMARK(BM_EndlessLoopStopped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Fib25WithHooks(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(run_engine(kFib, roomy()));
}
BENCHMARK(BM_Fib25WithHooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Fib25Bare(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(run_bare(kFib));
}
BENCHMARK(BM_Fib25Bare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in one iteration: the counter is the factor the hooks cost.
void BM_Fib25HooksOverBare(benchmark::State& state) {
  double hooked = 0, bare = 0;
  for (auto _ : state) {
    double h = run_engine(kFib, roomy());
    double b = run_bare(kFib);
    hooked += h;
    bare += b;
    state.SetIterationTime(h + b);
  }
  state.counters["factor"] = hooked / bare;
}
BENCHMARK(BM_Fib25HooksOverBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
