// The operations on the browser's tabs that the page's commands, the macro bridge, the page scripts'
// new-tab requests and the site jobs share. Those that change the tab list or the layout run under
// tab_op_lock; all of them run on worker threads. Failures throw Error with the German text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/url.h"

namespace trevanto::browser {

// At most this many tabs exist at a time; at the limit a new tab's address opens in the active tab.
inline constexpr std::size_t kMaxTabs = 15;
// The top offset for a tab made before the page ever sent a layout.
inline constexpr double kDefaultTopOffset = 115.0;

// Trimmed, parsed, and only http or https.
Url require_http_url(std::string_view text);

// Returns the id of the tab that shows the address.
std::uint64_t open_new_tab(app::AppHandle& app, const Url& url, bool make_active = true);
std::uint64_t open_url_in_active_tab(app::AppHandle& app, const Url& url);
void close_browser_tab(app::AppHandle& app, std::uint64_t tab_id);
void select_browser_tab(app::AppHandle& app, std::uint64_t tab_id);
void reload_active_tab(app::AppHandle& app);
void go_back_active_tab(app::AppHandle& app);
void go_forward_active_tab(app::AppHandle& app);

// A site job's tab: a new one, or the active tab at the tab limit (then not the job's own).
struct JobTab {
  std::uint64_t id = 0;
  bool opened = false;
};
JobTab open_job_tab(app::AppHandle& app, const Url& url);
// Closes the tab of a job that failed, when the job opened it and it is not the last tab: each failed try
// would otherwise leave a tab (and its web process) behind. Worker thread; failures are logged.
void close_failed_job_tab(app::AppHandle& app, std::uint64_t tab_id);

// Loads an address into the tab with the id, active or not (the site jobs steer their tab with it).
void navigate_job_tab(app::AppHandle& app, std::uint64_t tab_id, const std::string& url_text);

// The bodies of the detached tasks started by a page's new-tab message and by a new-window request.
void open_tab_from_page_task(app::AppHandle& app, const Url& url);
void open_tab_from_new_window_task(app::AppHandle& app, const Url& url);

// The Project-GC job's "gc-browser-pgc-status" payload for its final "cancelled" status.
std::string pgc_cancelled_status_payload(const app::PgcVgpsJob& job);

}  // namespace trevanto::browser
