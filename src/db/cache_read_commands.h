// The read-only cache commands: get_caches, get_cache_detail, get_cache_logs, get_waypoints,
// get_cache_attributes.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::db {

void register_cache_read_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::db
