// Copies what a cache page in a browser tab shows into the active database: the personal note and the
// favourite points, each while its setting allows it, only for a cache that exists and only when the value
// differs. A change is told to the page (gc-cache-personal-note-updated, gc-cache-favorites-updated) and
// written to the browser debug log.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_handle.h"

namespace trevanto::browser {

// Start the update as a detached task on the blocking pool and return at once.
void spawn_personal_note_update(app::AppHandle& app, std::string gc_code, std::string note);
void spawn_favorite_update(app::AppHandle& app, std::string gc_code, std::int64_t favorite_points);

// The task bodies.
void auto_update_personal_note(app::AppHandle& app, const std::string& gc_code, const std::string& note);
void auto_update_favorite_points(app::AppHandle& app, const std::string& gc_code,
                                 std::int64_t favorite_points);

}  // namespace trevanto::browser
