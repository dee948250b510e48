#include "db/full_caches.h"

#include <mutex>

#include "app/app_state.h"
#include "app/error_log.h"
#include "db/cache_reading.h"
#include "sqlite/row_reader.h"
#include "util/error.h"

namespace trevanto::db {

namespace {

// One cache with everything it owns; none when the cache itself cannot be loaded (not in the database,
// no database open, an unreadable row, attributes or logs). A cache that is there but cannot be read is
// written to the error log. Its attributes and logs are read once and serve both the record's summary and
// the lists.
std::optional<FullCacheRecord> load_one(std::optional<CacheLoader>& loader, const std::string& code) {
  if (!loader) return std::nullopt;
  FullCacheRecord full;
  std::string error;
  try {
    if (!loader->row(code, full.cache, error)) {
      if (error != sqlite::kNoRowsText)
        app::app_log("db.full_caches", fmt::format("Cache {} konnte nicht geladen werden: {}", code, error));
      return std::nullopt;
    }
    full.attributes = loader->attributes(code);
    full.logs = loader->logs(code);
  } catch (const Error& failure) {
    app::app_log("db.full_caches",
                 fmt::format("Cache {} konnte nicht geladen werden: {}", code, failure.text()));
    return std::nullopt;
  }
  complete_cache_record(full.cache, full.attributes, full.logs);
  full.waypoints = loader->waypoints(code);
  return full;
}

}  // namespace

std::vector<FullCacheRecord> load_full_caches(app::AppHandle& app, const std::vector<std::string>& gc_codes,
                                              ProgressReporter& reporter, std::string_view label) {
  auto* state = app.states().find<app::AppState>();
  if (!state) throw Error("state AppState is not managed");
  std::lock_guard lock(state->mutex);
  app::AppRecord& record = state->record;

  const std::uint64_t total = gc_codes.size();
  emit_transfer_progress(reporter, "loading", 0, total, label);
  std::vector<FullCacheRecord> out;
  std::optional<CacheLoader> loader;
  if (record.connection) loader.emplace(record.connection->get());
  std::uint64_t done = 0;
  for (const std::string& code : gc_codes) {
    ++done;
    if (auto full = load_one(loader, code)) out.push_back(std::move(*full));
    emit_transfer_progress(reporter, "loading", done, total, label);
  }
  return out;
}

}  // namespace trevanto::db
