// The elevation fetch over the 74 tiles of "de" for 100,000 caches (caches/s and the time the AppState
// lock is held), reading one tile beside zlib's bare unpacking of the same file, and storing tiles.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "db/schema.h"
#include "elevation/elevation_fetch.h"
#include "elevation/regions.h"
#include "elevation/sampling.h"
#include "elevation/tiles.h"
#include "sqlite/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;
using namespace trevanto::elevation;

constexpr int kCaches = 100000;

// Smooth terrain with a little noise, so that the tiles compress like real ones.
std::vector<std::uint8_t> make_tile(std::size_t side, int seed) {
  std::vector<std::uint8_t> out(side * side * 2);
  std::uint32_t noise = 2166136261u ^ static_cast<std::uint32_t>(seed);
  for (std::size_t r = 0; r < side; ++r)
    for (std::size_t c = 0; c < side; ++c) {
      noise = noise * 1664525u + 1013904223u;
      double h =
          400 + 300 * std::sin((r + seed * 37) / 90.0) * std::cos((c + seed * 11) / 130.0) + (noise >> 28);
      auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(h));
      out[(r * side + c) * 2] = static_cast<std::uint8_t>(v >> 8);
      out[(r * side + c) * 2 + 1] = static_cast<std::uint8_t>(v & 0xFF);
    }
  return out;
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
  z_stream s{};
  deflateInit2(&s, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&s, data.size()) + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Fixture {
  fs::path dir;
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
  std::vector<TileKey> tiles = *region_tile_list("de");
  std::vector<fs::path> tile_files;
  std::vector<std::string> codes;
  std::shared_ptr<app::AppState> states[2];

  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/trevanto-bench-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    state->data_dir = dir / "data";
    fs::path tiles_folder = tiles_dir(state->data_dir);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      std::vector<std::uint8_t> plain = make_tile(kSrtm3Side, static_cast<int>(i));
      if (store_dem_tile(tiles_folder, tile_name(tiles[i]), plain)) std::abort();
      tile_files.push_back(tiles_folder / (tile_name(tiles[i]) + ".hgt.gz"));
    }
    for (int layout = 0; layout < 2; ++layout) {
      states[layout] = std::make_shared<app::AppState>();
      states[layout]->data_dir = state->data_dir;
      states[layout]->record.connection =
          make_db(dir / (layout ? "clustered.db" : "scattered.db"), layout == 1);
    }
  }

  // 100,000 caches over the tiles: row after row round the tiles (scattered), or tile by tile (clustered,
  // as imports of one area at a time leave them).
  sqlite::Connection make_db(const fs::path& path, bool clustered) {
    auto connection = db::open_connection(path);
    db::init_schema(connection.get());
    sqlite::Transaction transaction(connection.get());
    sqlite::Statement insert = sqlite::prepare_statement(
        connection.get(),
        "INSERT INTO caches (gc_code, name, lat, lon, imported_at) VALUES (?1, 'Cache', ?2, ?3, '2024')");
    codes.clear();
    for (int i = 0; i < kCaches; ++i) {
      std::size_t tile = clustered ? static_cast<std::size_t>(i) * tiles.size() / kCaches
                                   : static_cast<std::size_t>(i) % tiles.size();
      TileKey key = tiles[tile];
      double lat = key.lat + ((std::int64_t{i} * 7919) % 10000) / 10000.0;
      double lon = key.lon + ((std::int64_t{i} * 104729) % 10000) / 10000.0;
      std::string code = "GC" + std::to_string(100000 + i);
      insert.reset();
      insert.bind(1, code).bind(2, lat).bind(3, lon);
      insert.run();
      codes.push_back(code);
    }
    insert = sqlite::Statement();
    transaction.commit();
    return connection;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FetchElevationsDe100k(benchmark::State& state) {
  Fixture& f = fixture();
  app::AppState& app_state = *f.states[state.range(0)];
  sqlite3* db = app_state.record.connection->get();
  std::atomic<bool> cancel{false};
  DemSources sources;
  FetchElevationsRequest request{f.codes, true, false};
  double lock_seconds = 0;
  std::uint64_t updated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite::execute_script(db, "UPDATE caches SET elevation = NULL");
    lock_seconds = 0;
    state.ResumeTiming();
    std::chrono::steady_clock::time_point taken;
    ElevationRun run{app_state, cancel, sources, {}, [&](bool locked) {
                       auto now = std::chrono::steady_clock::now();
                       if (locked)
                         taken = now;
                       else
                         lock_seconds += std::chrono::duration<double>(now - taken).count();
                     }};
    updated = fetch_elevations(run, request).updated;
  }
  state.counters["caches/s"] =
      benchmark::Counter(static_cast<double>(kCaches), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lock_ms"] = lock_seconds * 1000;
  state.counters["updated"] = static_cast<double>(updated);
  state.counters["tiles"] = static_cast<double>(f.tiles.size());
}
// Argument 0: scattered rows, 1: clustered rows.
BENCHMARK(BM_FetchElevationsDe100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// zlib alone: the stored files (in memory) unpacked into a reserved buffer; ms per tile.
void BM_ZlibBareUnpack(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::vector<std::uint8_t>> files;
  for (const fs::path& file : f.tile_files) files.push_back(read_all(file));
  std::vector<std::uint8_t> out(kSrtm3Bytes);
  for (auto _ : state) {
    for (const auto& file : files) {
      z_stream s{};
      inflateInit2(&s, 31);
      s.next_in = const_cast<Bytef*>(file.data());
      s.avail_in = static_cast<uInt>(file.size());
      s.next_out = out.data();
      s.avail_out = static_cast<uInt>(out.size());
      inflate(&s, Z_FINISH);
      inflateEnd(&s);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["ms/tile"] =
      benchmark::Counter(static_cast<double>(files.size()) / 1000,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZlibBareUnpack)->Unit(benchmark::kMillisecond);

// The sampler's reading of the same files from disk (page cache), ms per tile.
void BM_ReadTileFiles(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (const fs::path& file : f.tile_files) {
      HeightGrid grid;
      if (read_height_grid(file, grid)) std::abort();
      benchmark::DoNotOptimize(grid.bytes.data());
    }
  }
  state.counters["ms/tile"] =
      benchmark::Counter(static_cast<double>(f.tile_files.size()) / 1000,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadTileFiles)->Unit(benchmark::kMillisecond);

void BM_StorePlain1201(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::uint8_t> plain = make_tile(kSrtm3Side, 3);
  fs::path folder = f.dir / "store";
  for (auto _ : state) {
    if (store_dem_tile(folder, "N10E010", plain)) std::abort();
  }
}
BENCHMARK(BM_StorePlain1201)->Unit(benchmark::kMillisecond);

void BM_StoreGzip3601(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::uint8_t> body = gzip(make_tile(kSrtm1Side, 5));
  fs::path folder = f.dir / "store";
  for (auto _ : state) {
    if (store_dem_tile(folder, "N11E010", body)) std::abort();
  }
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
}
BENCHMARK(BM_StoreGzip3601)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
