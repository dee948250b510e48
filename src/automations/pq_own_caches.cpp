#include "automations/pq_own_caches.h"

#include <algorithm>

#include "sites/pq/pq_housekeeping.h"

namespace trevanto::automations {

void drop_own_caches(std::vector<import::ImportedCache>& caches, std::string_view own_name,
                     std::unordered_set<std::string>& own_codes) {
  std::erase_if(caches, [&](const import::ImportedCache& cache) {
    if (!sites::is_own_cache(cache.owner, cache.placed_by, own_name)) return false;
    std::string code = sites::normalized_gc_code(cache.gc_code);
    if (!code.empty()) own_codes.insert(std::move(code));
    return true;
  });
}

void drop_own_cache_waypoints(std::vector<import::ImportedWaypoint>& waypoints,
                              const std::unordered_set<std::string>& own_codes) {
  if (own_codes.empty()) return;
  std::erase_if(waypoints, [&](const import::ImportedWaypoint& waypoint) {
    return own_codes.contains(sites::normalized_gc_code(waypoint.parent_gc_code));
  });
}

}  // namespace trevanto::automations
