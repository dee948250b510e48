#include "elevation/elevation_fetch.h"

#include <cmath>
#include <map>
#include <memory>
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
    target.points.push_back({std::string(code), lat, lon});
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

// Writes one tile's values in one transaction; returns the number of changed rows.
std::uint64_t write_tile_values(ElevationRun& run, const std::vector<PointElevation>& values) {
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
    if (!std::isfinite(value.elevation) || value.elevation < -500 || value.elevation > 9000) continue;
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

  for (const auto& [key, points] : by_tile) {
    if (run.cancel.load()) {
      result.cancelled = true;
      break;
    }
    const std::uint64_t n = points.size();
    std::string name = tile_name(key);
    std::optional<std::filesystem::path> file = find_local_tile(dir, key);
    if (!file) {
      if (!request.auto_download_tiles) ++result.missing_tiles;
      result.failed += n;
      result.queried += n;
      emit(run, {"calculating", name, result.queried, total, result.updated, result.failed});
      continue;
    }
    TileSamples samples;
    try {
      samples = sample_tile_elevations(*file, key.lat, key.lon, points);
    } catch (const std::exception& e) {
      fail("Kachel-Berechnung abgebrochen: {}", e.what());
    }
    if (samples.error) {
      result.failed += n;
    } else {
      if (!samples.values.empty()) result.updated += write_tile_values(run, samples.values);
      result.failed += samples.failed;
    }
    result.queried += n;
    emit(run, {"calculating", name, result.queried, total, result.updated, result.failed});
  }

  if (result.updated == 0 && !result.cancelled && servers_unreachable)
    fail("Die Kachel-Server sind nicht erreichbar. Bitte die Internetverbindung prüfen. ({})",
         *first_download_error);
  if (result.updated == 0 && !result.cancelled && first_download_error) throw Error(*first_download_error);
  return result;
}

}  // namespace trevanto::elevation
