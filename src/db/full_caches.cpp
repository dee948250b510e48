#include "db/full_caches.h"

#include "app/app_state.h"
#include "db/cache_reading.h"
#include "util/error.h"

#include <mutex>

namespace trevanto::db {

std::vector<FullCacheRecord> load_full_caches(app::AppHandle& app, const std::vector<std::string>& gc_codes,
                                              ProgressReporter& reporter, std::string_view label) {
  auto* state = app.states().find<app::AppState>();
  if (!state) throw Error("state AppState is not managed");
  std::lock_guard lock(state->mutex);
  app::AppRecord& record = state->record;

  const std::uint64_t total = gc_codes.size();
  emit_transfer_progress(reporter, "loading", 0, total, label);
  std::vector<FullCacheRecord> out;
  std::uint64_t done = 0;
  for (const std::string& code : gc_codes) {
    ++done;
    std::optional<CacheRecord> cache;
    try {
      cache = load_cache_detail(record, code);
    } catch (const Error&) {
      // Not in the database, no database open, or an unreadable row: the code is left out.
    }
    if (cache) {
      FullCacheRecord full;
      full.cache = std::move(*cache);
      full.attributes = load_cache_attributes(record, code);
      full.logs = load_cache_logs(record, code);
      full.waypoints = load_cache_waypoints(record, code);
      out.push_back(std::move(full));
    }
    emit_transfer_progress(reporter, "loading", done, total, label);
  }
  return out;
}

}  // namespace trevanto::db
