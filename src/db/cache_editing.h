// Changing caches of the active database: create, update, bulk update, user flags, personal notes,
// waypoints, deletion and GC-code lists; with the small text and code helpers these commands share.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::db {

// The cache-page short-link base; a cache's page address is this base followed by its GC code.
inline constexpr std::string_view kCacheShortLinkBase = "https://coord.info/";

// Unicode white space trimmed at both ends; none when missing or empty after trimming.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text);

// The url when present; otherwise the short-link address for a code beginning with "GC"; otherwise none.
std::optional<std::string> default_listing_url(const std::optional<std::string>& url,
                                               std::string_view gc_code);

// Whether a cache with this code exists, comparing UPPER(gc_code) with `upper_code`. Throws DbError.
bool cache_code_exists(sqlite3* db, std::string_view upper_code);

// Deletes the caches of `gc_codes` (matched exactly) with their waypoints, attributes and logs in one
// transaction; answers the number of cache rows deleted. Throws Error with the German text; a failure
// leaves the database unchanged. The caller holds the AppState mutex and no transaction is open.
std::uint64_t delete_caches_by_code(app::AppRecord& record, const std::vector<std::string>& gc_codes);

// create_cache, update_cache, bulk_update_caches, set_cache_user_flag, clear_all_user_flags,
// set_cache_personal_note, and the commands below.
void register_cache_edit_commands(app::Dispatcher& dispatcher);
// save_waypoint, delete_waypoint.
void register_waypoint_edit_commands(app::Dispatcher& dispatcher);
// delete_cache, delete_caches.
void register_cache_delete_commands(app::Dispatcher& dispatcher);
// import_gc_codes.
void register_gc_code_import_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::db
