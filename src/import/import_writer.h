// The import writer: merges imported-cache records into the active cache database. It decides what an
// import keeps of the user's data (flags, notes, user fields, corrected coordinates) and counts new and
// updated rows. Descriptions reach the full-text index through the queue the schema's triggers fill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/imported_cache.h"
#include "sqlite/cache_size.h"
#include "sqlite/connection.h"
#include "sqlite/sqlite.h"

namespace trevanto::app {
struct AppState;
}

namespace trevanto::import {

struct CacheStoreCounts {
  std::uint64_t imported = 0;
  std::uint64_t updated = 0;
  std::uint64_t logs_imported = 0;
  std::uint64_t logs_updated = 0;
};

struct WaypointStoreCounts {
  std::uint64_t imported = 0;
  std::uint64_t updated = 0;
};

// Reports (current, total) while caches are written.
using StoreProgress = std::function<void(std::uint64_t current, std::uint64_t total)>;

inline constexpr const char* kNoActiveDatabase =
    "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";

// The statement with which an import writes one cache (generated from db/cache_fields), and the columns
// its parameters ?1, ?2, ... are bound from.
const std::string& cache_upsert_sql();
std::vector<std::string> cache_upsert_parameters();

// Writes caches with their attributes and logs on a connection whose transaction the caller holds.
// The statements are prepared once and reused for every cache.
class CacheWriter {
 public:
  explicit CacheWriter(sqlite3* db);       // throws trevanto::Error
  void write(const ImportedCache& cache);  // throws trevanto::Error with the German text
  const CacheStoreCounts& counts() const { return counts_; }

 private:
  sqlite::Statement cache_exists_, cache_upsert_, attributes_delete_, attribute_insert_, log_exists_,
      log_upsert_;
  CacheStoreCounts counts_;
};

// Writes child waypoints on a connection whose transaction the caller holds, and marks parents that have
// corrected coordinates.
class WaypointWriter {
 public:
  explicit WaypointWriter(sqlite3* db);
  void write(const ImportedWaypoint& waypoint);
  const WaypointStoreCounts& counts() const { return counts_; }

 private:
  sqlite::Statement exists_, upsert_, parent_mark_;
  WaypointStoreCounts counts_;
};

// Caches, their attributes and logs in one transaction. Throws trevanto::Error; nothing is stored then.
CacheStoreCounts store_imported_caches(std::optional<sqlite::Connection>& connection,
                                       const std::vector<ImportedCache>& caches,
                                       const StoreProgress& progress = {});

// Child waypoints in a transaction of their own. Throws trevanto::Error; nothing is stored then.
WaypointStoreCounts store_imported_waypoints(std::optional<sqlite::Connection>& connection,
                                             const std::vector<ImportedWaypoint>& waypoints);

// A larger page cache while an import writes into a large database or from a large file, so that the
// indexes stay in memory and the transaction does not spill its pages into the WAL and read them back; the
// connection's size is restored after. Small imports into small databases keep the connection's size: there
// the pages spilled while writing cost less than writing them all at the commit.
class ImportCacheSize {
 public:
  static constexpr int kKibibytes = 256 * 1024;
  static constexpr std::uint64_t kLargeBytes = 64ull << 20;
  // `incoming_bytes`: the size of the source, when known.
  explicit ImportCacheSize(sqlite3* db, std::uint64_t incoming_bytes = kLargeBytes);

 private:
  std::optional<sqlite::ScopedCacheSize> larger_;
};

// No automatic WAL checkpoints while an import writes into the active database: each commit of a large
// import would copy its pages into the database file at once (the description index's again after each
// of its commits). When the import ends the automatic checkpoints return and the pages are checkpointed
// once, in the background. Construction and destruction take the AppState mutex; a database opened
// meanwhile is left alone.
class DeferredCheckpoints {
 public:
  explicit DeferredCheckpoints(app::AppState& state);
  DeferredCheckpoints(const DeferredCheckpoints&) = delete;
  DeferredCheckpoints& operator=(const DeferredCheckpoints&) = delete;
  ~DeferredCheckpoints();

 private:
  app::AppState& state_;
  sqlite3* db_ = nullptr;
};

// Begins a transaction with the import's error texts; throws trevanto::Error.
sqlite::Transaction begin_import_transaction(sqlite3* db);
// Commits with the import's error text; throws trevanto::Error.
void commit_import_transaction(sqlite::Transaction& transaction);

}  // namespace trevanto::import
