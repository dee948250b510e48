// The marked titles of the title-message channel, in the order they are tested: script-result chunks,
// Project-GC messages, user profiles, open-tab requests and page summaries. Page summaries and profiles
// count only while the tab shows the geocaching site, Project-GC messages only from the Project-GC site.
#pragma once

#include <cstdint>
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

// Applies one Project-GC message of the job's own tab to the job; called with the job slot's lock held.
// The job's reactions to each kind belong to the Project-GC job.
void apply_pgc_message(app::AppHandle& app, app::BrowserState& state, std::optional<app::PgcVgpsJob>& slot,
                       const std::string& kind, const std::optional<std::string>& detail);

// Updates the tab from a page summary; false when the tab is gone.
bool apply_page_summary(app::BrowserState& state, std::uint64_t tab_id, const PageScrapeResult& result);

}  // namespace trevanto::browser
