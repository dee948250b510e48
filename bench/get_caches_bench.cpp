// get_caches on generated databases (6 attributes, 20 logs, 2 waypoints per cache): time to build the
// answer's JSON in-process, its size, and the peak resident memory the call adds, as a multiple of the size;
// and the time to write the same list in parts in the column form.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <mutex>
#include <string_view>

#include "app/app_state.h"
#include "db/cache_list.h"
#include "db/schema.h"
#include "support/cache_db_generator.h"

namespace {

using namespace trevanto;

// Opens the generated database of `spec` (built once and kept) as the active database of `record`.
void open_generated(const bench::GeneratedDbSpec& spec, app::AppRecord& record) {
  auto path = bench::cached_cache_db(spec);
  record.active_db_path = path.string();
  record.connection = db::open_connection(path);
  db::init_schema(record.connection->get());
}

void BM_GetCaches(benchmark::State& state) {
  bench::GeneratedDbSpec spec;
  spec.caches = static_cast<std::uint64_t>(state.range(0));
  app::AppRecord record;
  open_generated(spec, record);

  double peak_ratio = 0;
  std::size_t answer_size = 0;
  for (auto _ : state) {
    malloc_trim(0);
    std::uint64_t before = bench::current_rss_bytes();
    bench::reset_peak_rss();
    std::string answer;
    auto stats = db::write_cache_list_json(record, answer);
    std::uint64_t peak = bench::peak_rss_bytes();
    answer_size = answer.size();
    peak_ratio = static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(answer_size);
    benchmark::DoNotOptimize(answer.data());
    if (stats.written != spec.caches) state.SkipWithError("not every cache was written");
    state.PauseTiming();
    answer = std::string();
    state.ResumeTiming();
  }
  state.counters["caches"] = static_cast<double>(spec.caches);
  state.counters["answer_MB"] = static_cast<double>(answer_size) / 1e6;
  state.counters["peak_added_x_answer"] = peak_ratio;
}

BENCHMARK(BM_GetCaches)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same list in parts in the column form, as the page's bridge gets it.
void BM_GetCachesInParts(benchmark::State& state) {
  bench::GeneratedDbSpec spec;
  spec.caches = static_cast<std::uint64_t>(state.range(0));
  app::AppRecord record;
  open_generated(spec, record);

  struct Parts : app::ListSink {
    std::mutex mutex;
    std::vector<std::string> parts;
    void put(std::size_t index, std::string part) noexcept override {
      std::lock_guard lock(mutex);
      parts[index] = std::move(part);
    }
    void close() noexcept override {}
  };
  std::size_t bytes = 0;
  std::size_t parts = 0;
  for (auto _ : state) {
    auto list = std::make_shared<Parts>();
    auto stats = db::write_cache_list_parts(record, [&](std::size_t count) {
      list->parts.resize(count);
      return list;
    });
    bytes = 0;
    for (const auto& part : list->parts) bytes += part.size();
    parts = list->parts.size();
    if (stats.written != spec.caches) state.SkipWithError("not every cache was written");
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_GetCachesInParts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// "--print-databases" builds the benchmark databases (when missing) and prints "COUNT PATH" per line,
// for the end-to-end benchmark of the page.
int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--print-databases") {
    for (std::uint64_t caches : {10000, 100000}) {
      bench::GeneratedDbSpec spec;
      spec.caches = caches;
      std::printf("%llu %s\n", static_cast<unsigned long long>(caches), bench::cached_cache_db(spec).c_str());
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
