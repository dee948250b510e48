// Keeping a large answer for the page: cutting the get_caches answer of a generated database into parts
// and stashing them (what the platform adds to the command's own time before the page can fetch).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/answer_stash.h"
#include "app/app_state.h"
#include "db/cache_list.h"
#include "db/schema.h"
#include "support/cache_db_generator.h"

namespace {

using namespace trevanto;

std::string cache_list_answer(std::uint64_t caches) {
  bench::GeneratedDbSpec spec;
  spec.caches = caches;
  auto path = bench::cached_cache_db(spec);
  app::AppRecord record;
  record.active_db_path = path.string();
  record.connection = db::open_connection(path);
  db::init_schema(record.connection->get());
  std::string answer;
  db::write_cache_list_json(record, answer);
  return answer;
}

void BM_StashCacheList(benchmark::State& state) {
  const std::string answer = cache_list_answer(static_cast<std::uint64_t>(state.range(0)));
  std::size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = answer;
    app::AnswerStash stash;
    state.ResumeTiming();
    auto stashed = stash.put(copy, "main");
    parts = stashed.ids.size();
    if (!stashed.list) state.SkipWithError("the list was not cut between its elements");
    benchmark::DoNotOptimize(stashed.ids.data());
  }
  state.counters["answer_MB"] = static_cast<double>(answer.size()) / 1e6;
  state.counters["parts"] = static_cast<double>(parts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}

BENCHMARK(BM_StashCacheList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeping an answer of N objects: with keys of their own (a map's entries) or uniform records.
std::string objects(std::int64_t count, bool own_keys) {
  std::string text = "[";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += own_keys ? fmt::format("{{\"GC{:X}\":{{\"n\":{},\"s\":\"a{}\"}}}}", i, i, i % 7)
                     : fmt::format("{{\"code\":\"GC{:X}\",\"n\":{},\"s\":\"a{}\"}}", i, i, i % 7);
  }
  return text + "]";
}

void stash_objects(benchmark::State& state, bool own_keys) {
  const std::string text = objects(state.range(0), own_keys);
  for (auto _ : state) {
    app::AnswerStash stash;
    auto stashed = stash.put(text, "main");
    benchmark::DoNotOptimize(stashed.ids.data());
  }
  state.counters["answer_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_StashObjectsOwnKeys(benchmark::State& state) { stash_objects(state, true); }
void BM_StashObjectsUniform(benchmark::State& state) { stash_objects(state, false); }

BENCHMARK(BM_StashObjectsOwnKeys)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StashObjectsUniform)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
