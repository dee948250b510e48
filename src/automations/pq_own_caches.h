// Leaving the user's own caches out of parsed pocket-query data.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "import/imported_cache.h"

namespace trevanto::automations {

// Removes the own caches (by owner or placed-by, see sites::is_own_cache) and adds their normalised codes
// to `own_codes`; the others keep their order.
void drop_own_caches(std::vector<import::ImportedCache>& caches, std::string_view own_name,
                     std::unordered_set<std::string>& own_codes);

// Removes the waypoints whose normalised parent code is among `own_codes`.
void drop_own_cache_waypoints(std::vector<import::ImportedWaypoint>& waypoints,
                              const std::unordered_set<std::string>& own_codes);

}  // namespace trevanto::automations
