#include "elevation/elevation_fetch.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "elevation/sampling.h"
#include "elevation/tiles.h"
#include "sqlite/row_reader.h"
#include "sqlite/sqlite.h"
#include "util/error.h"

namespace trevanto::elevation {

namespace {

// Tiles in a row that no server answered, before a run that never reached one stops downloading.
constexpr std::size_t kUnreachableTilesBeforeGivingUp = 2;

void ascii_upper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Holds the AppState mutex and tells the observer when it is taken and released.
class ObservedLock {
 public:
  ObservedLock(ElevationRun& run) : run_(run), lock_(run.state.mutex) {
    if (run_.lock_observer) run_.lock_observer(true);
  }
  ~ObservedLock() {
    lock_.unlock();
    if (run_.lock_observer) run_.lock_observer(false);
  }
  ObservedLock(const ObservedLock&) = delete;
  ObservedLock& operator=(const ObservedLock&) = delete;

 private:
  ElevationRun& run_;
  std::unique_lock<std::mutex> lock_;
};

sqlite3* open_connection_or_fail(app::AppState& state) {
  sqlite3* db = app::active_connection(state.record);
  if (!db) fail("Keine aktive Datenbank geöffnet.");
  return db;
}

struct Target {
  std::vector<CachePoint> points;
  std::uint64_t skipped_existing = 0;
  std::uint64_t skipped_invalid = 0;
};

Target query_targets(sqlite3* db, const FetchElevationsRequest& request) {
  Target target;
  std::unordered_set<std::string> wanted;
  wanted.reserve(request.gc_codes.size());
  for (std::string code : request.gc_codes) {
    ascii_upper(code);
    wanted.insert(std::move(code));
  }
  if (wanted.empty()) return target;

  std::string error;
  sqlite::StmtHandle stmt =
      sqlite::prepare_row_statement(db, "SELECT gc_code, lat, lon, elevation FROM caches", error);
  if (!stmt) fail("Höhen-Zielabfrage fehlgeschlagen: {}", error);
  std::string upper;
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail("Höhen-Zielabfrage fehlgeschlagen: {}", sqlite::statement_error(stmt.get()));
    sqlite::Row row(stmt.get());
    std::string_view code = row.text_view(0);
    double lat = row.real(1);
    double lon = row.real(2);
    std::optional<double> elevation = row.opt_real(3);
    if (!row.ok()) fail("Höhen-Zielabfrage fehlgeschlagen: {}", row.error());
    upper.assign(code);
    ascii_upper(upper);
    if (!wanted.contains(upper)) continue;
    if (!has_elevation_coords(lat, lon)) {
      ++target.skipped_invalid;
      continue;
    }
    if (elevation && !request.overwrite) {
      ++target.skipped_existing;
      continue;
    }
    target.points.push_back({std::string(code), lat, lon, target.points.size()});
  }
  return target;
}

void emit(ElevationRun& run, ElevationFetchProgress progress) {
  if (!run.progress) return;
  try {
    run.progress(progress);
  } catch (...) {
    // A failed event changes nothing of the run.
  }
}

bool storable(double elevation) { return std::isfinite(elevation) && elevation >= -500 && elevation <= 9000; }

// Writes the sampled values of every tile in one transaction, in the order the query read the rows, so
// that each page of the table is written once whatever the rows' order by tile; returns the number of
// changed rows.
std::uint64_t write_values(ElevationRun& run, std::vector<PointElevation>& values) {
  std::sort(values.begin(), values.end(),
            [](const PointElevation& a, const PointElevation& b) { return a.order < b.order; });
  ObservedLock lock(run);
  sqlite3* db = open_connection_or_fail(run.state);
  std::unique_ptr<sqlite::Transaction> transaction;
  try {
    transaction = std::make_unique<sqlite::Transaction>(db);
  } catch (const sqlite::DbError& e) {
    fail("Transaktion konnte nicht gestartet werden: {}", e.what());
  }
  sqlite::Statement update;
  try {
    update = sqlite::prepare_statement(db, "UPDATE caches SET elevation = ?1 WHERE gc_code = ?2");
  } catch (const sqlite::DbError& e) {
    throw Error(e.what());
  }
  std::uint64_t changed = 0;
  for (const PointElevation& value : values) {
    if (!storable(value.elevation)) continue;
    try {
      update.reset();
      update.bind(1, round_to_decimetre(value.elevation)).bind(2, value.gc_code);
      update.run();
    } catch (const sqlite::DbError& e) {
      fail("Höhe für '{}' konnte nicht gespeichert werden: {}", value.gc_code, e.what());
    }
    changed += static_cast<std::uint64_t>(sqlite3_changes(db));
  }
  update = sqlite::Statement();
  try {
    transaction->commit();
  } catch (const sqlite::DbError& e) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", e.what());
  }
  return changed;
}

// One tile's outcome: whether its local file was found, its samples, or the failure of the sampling.
struct SampledTile {
  bool found = false;
  TileSamples samples;
  std::optional<std::string> error;
};

// Samples tiles in key order on a few threads; take(i) waits for tile i. A set cancel flag stops the
// threads before their next tile; the destructor waits for them.
class TileSampler {
 public:
  using Tile = const std::pair<const TileKey, std::vector<CachePoint>>*;
  TileSampler(const std::filesystem::path& dir, const std::vector<Tile>& tiles, std::atomic<bool>& cancel)
      : dir_(dir), tiles_(tiles), cancel_(cancel), results_(tiles.size()), done_(tiles.size(), false) {
    const std::size_t threads =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), tiles.size());
    try {
      for (std::size_t t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // fewer threads; take() samples what no thread took
    }
  }
  TileSampler(const TileSampler&) = delete;
  TileSampler& operator=(const TileSampler&) = delete;
  ~TileSampler() {
    stop_ = true;
    for (std::thread& worker : workers_) worker.join();
  }

  SampledTile take(std::size_t index) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[index] || (index >= next_ && claim(index)); });
    if (!done_[index]) {  // claimed here: no thread had started it
      lock.unlock();
      SampledTile tile = sample(index);
      lock.lock();
      results_[index] = std::move(tile);
      done_[index] = true;
    }
    return std::move(results_[index]);
  }

 private:
  // Under the mutex: takes tile `index` for the caller when it is the next one no thread has taken.
  bool claim(std::size_t index) {
    if (index != next_) return false;
    ++next_;
    return true;
  }

  SampledTile sample(std::size_t index) const {
    SampledTile tile;
    const auto& [key, points] = *tiles_[index];
    std::optional<std::filesystem::path> file = find_local_tile(dir_, key);
    if (!file) return tile;
    tile.found = true;
    try {
      tile.samples = sample_tile_elevations(*file, key.lat, key.lon, points);
    } catch (const std::exception& e) {
      tile.error = e.what();
    }
    return tile;
  }

  void work() {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard lock(mutex_);
        if (stop_ || cancel_.load() || next_ >= tiles_.size()) return;
        index = next_++;
      }
      SampledTile tile = sample(index);
      std::lock_guard lock(mutex_);
      results_[index] = std::move(tile);
      done_[index] = true;
      ready_.notify_all();
    }
  }

  const std::filesystem::path& dir_;
  const std::vector<Tile>& tiles_;
  std::atomic<bool>& cancel_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<SampledTile> results_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace

bool has_elevation_coords(double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  if (std::fabs(lat) > 90 || std::fabs(lon) > 180) return false;
  return !(std::fabs(lat) <= 0.000001 && std::fabs(lon) <= 0.000001);
}

OrderedJson to_json(const FetchElevationsResult& r) {
  OrderedJson out = OrderedJson::object();
  out["totalRequested"] = r.total_requested;
  out["queried"] = r.queried;
  out["updated"] = r.updated;
  out["skippedExisting"] = r.skipped_existing;
  out["skippedInvalid"] = r.skipped_invalid;
  out["missingTiles"] = r.missing_tiles;
  out["downloadedTiles"] = r.downloaded_tiles;
  out["failed"] = r.failed;
  out["cancelled"] = r.cancelled;
  return out;
}

OrderedJson to_json(const ElevationFetchProgress& p) {
  OrderedJson out = OrderedJson::object();
  out["stage"] = p.stage;
  out["tileName"] = p.tile_name ? OrderedJson(*p.tile_name) : OrderedJson(nullptr);
  out["processed"] = p.processed;
  out["total"] = p.total;
  out["updated"] = p.updated;
  out["failed"] = p.failed;
  return out;
}

FetchElevationsResult fetch_elevations(ElevationRun& run, const FetchElevationsRequest& request) {
  run.cancel.exchange(false);
  const std::filesystem::path dir = tiles_dir(run.state.data_dir);
  FetchElevationsResult result;
  result.total_requested = request.gc_codes.size();

  Target target;
  {
    ObservedLock lock(run);
    target = query_targets(open_connection_or_fail(run.state), request);
  }
  result.skipped_existing = target.skipped_existing;
  result.skipped_invalid = target.skipped_invalid;
  const std::uint64_t total = target.points.size();
  emit(run, {"calculating", std::nullopt, 0, total, 0, 0});
  if (target.points.empty()) return result;

  std::map<TileKey, std::vector<CachePoint>> by_tile;
  for (CachePoint& point : target.points)
    by_tile[tile_key_for(point.lat, point.lon)].push_back(std::move(point));
  target.points = {};

  std::vector<TileKey> keys;
  keys.reserve(by_tile.size());
  for (const auto& [key, points] : by_tile) keys.push_back(key);
  std::vector<TileKey> missing = missing_tiles(dir, keys);

  std::optional<std::string> first_download_error;
  bool servers_unreachable = false;
  if (request.auto_download_tiles && !missing.empty()) {
    TileHttpClient client(run.sources.timeout, &run.cancel, run.sources.connect_timeout);
    std::size_t unreachable_in_a_row = 0;
    bool answered = false;  // some server answered during this run
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (run.cancel.load()) {
        result.cancelled = true;
        break;
      }
      emit(run, {"downloading", tile_name(missing[i]), i, missing.size(), result.downloaded_tiles,
                 result.missing_tiles});
      TileFetch fetched = download_dem_tile(client, run.sources, dir, missing[i]);
      if (fetched.kind == TileFetch::Kind::Stored) {
        ++result.downloaded_tiles;
      } else {
        ++result.missing_tiles;
        if (fetched.kind == TileFetch::Kind::Failed && !first_download_error)
          first_download_error = fetched.error;
      }
      answered = answered || !fetched.unreachable;
      unreachable_in_a_row = fetched.unreachable ? unreachable_in_a_row + 1 : 0;
      // Without a connection every further tile would only wait for its own failure.
      if (!answered && unreachable_in_a_row >= kUnreachableTilesBeforeGivingUp) {
        servers_unreachable = true;
        result.missing_tiles += missing.size() - i - 1;
        break;
      }
    }
    // Fewer tiles than that, none of them answered: the same.
    if (!answered && unreachable_in_a_row > 0) servers_unreachable = true;
  }

  // The tiles are sampled on a few threads ahead of this loop, which takes them in key order, and their
  // values are written together at the end (also after a cancel): the progress counts a value as updated
  // once it is sampled.
  std::vector<const std::pair<const TileKey, std::vector<CachePoint>>*> tiles;
  for (const auto& tile : by_tile) tiles.push_back(&tile);
  TileSampler sampler(dir, tiles, run.cancel);
  std::vector<PointElevation> values;
  std::uint64_t sampled = 0;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (run.cancel.load()) {
      result.cancelled = true;
      break;
    }
    const auto& [key, points] = *tiles[i];
    const std::uint64_t n = points.size();
    std::string name = tile_name(key);
    SampledTile tile = sampler.take(i);
    if (tile.error) fail("Kachel-Berechnung abgebrochen: {}", *tile.error);
    if (!tile.found) {
      if (!request.auto_download_tiles) ++result.missing_tiles;
      result.failed += n;
      result.queried += n;
      emit(run, {"calculating", name, result.queried, total, sampled, result.failed});
      continue;
    }
    TileSamples& samples = tile.samples;
    if (samples.error) {
      result.failed += n;
    } else {
      for (PointElevation& value : samples.values) {
        if (storable(value.elevation)) ++sampled;
        values.push_back(std::move(value));
      }
      result.failed += samples.failed;
    }
    result.queried += n;
    emit(run, {"calculating", name, result.queried, total, sampled, result.failed});
  }
  if (!values.empty()) result.updated = write_values(run, values);

  if (result.updated == 0 && !result.cancelled && servers_unreachable) {
    bool english = false;
    {
      ObservedLock lock(run);
      english = run.state.record.config.language == "en";
    }
    if (english)
      fail("The tile servers cannot be reached. Please check the internet connection. ({})",
           *first_download_error);
    fail("Die Kachel-Server sind nicht erreichbar. Bitte die Internetverbindung prüfen. ({})",
         *first_download_error);
  }
  if (result.updated == 0 && !result.cancelled && first_download_error) throw Error(*first_download_error);
  return result;
}

}  // namespace trevanto::elevation
