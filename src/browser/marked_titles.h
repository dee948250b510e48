// The marked titles of the title-message channel, in the order they are tested: script-result chunks,
// Project-GC messages, user profiles, open-tab requests and page summaries. Page summaries and profiles
// count only while the tab shows the geocaching site, Project-GC messages only from the Project-GC site.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/title_messages.h"

namespace trevanto::browser {

// Main thread. True when the title was one of the five messages and has been handled; false leaves it
// to the ordinary-title handling (which ignores every other "__TRVN_" title).
bool handle_marked_title(app::AppHandle& app, std::uint64_t tab_id, const std::string& title);

// Stores one chunk of a pending result of this tab and sends the joined text once every chunk is in.
// Chunks of other tabs, of unknown requests, with an index not below the total or a total above 4,096
// are dropped.
void store_script_result_chunk(app::BrowserState& state, std::uint64_t tab_id, const ResultChunk& chunk);

// What the Project-GC job does with one message of its own tab ("error", "clicked_vgps", "not_logged_in",
// "creating_list", "submitted_add", "submitted_create", "opened_build_gpx"); called on the main thread
// with the job slot's lock held and the slot holding the job.
using PgcMessageHook =
    std::function<void(app::AppHandle& app, app::BrowserState& state, std::optional<app::PgcVgpsJob>& slot,
                       const std::string& kind, const std::optional<std::string>& detail)>;

// Installed by the Project-GC job; without one the messages reach the slot and stop there.
void set_pgc_message_hook(PgcMessageHook hook);

// Updates the tab from a page summary; false when the tab is gone.
bool apply_page_summary(app::BrowserState& state, std::uint64_t tab_id, const PageScrapeResult& result);

}  // namespace trevanto::browser
