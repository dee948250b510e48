// The page-load handler of every browser tab: keeps the tab record in step with the page, starts the page
// scripts in each finished page, and tells the page that the tab list changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/app_handle.h"
#include "app/browser_views.h"

namespace trevanto::browser {

// Main thread. `label` names the web view that raised the event (the scripts go there even when the tab's
// record is gone).
void handle_tab_page_load(app::AppHandle& app, std::uint64_t tab_id, const std::string& label,
                          app::PageLoadPhase phase, const std::string& url);

// Called after the tab record was updated, with the tab id, the label of the event's web view, whether
// loading started and the URL: the Project-GC job's page-load entry. Empty until that job registers it.
using PageLoadHook = std::function<void(app::AppHandle&, std::uint64_t tab_id, const std::string& label,
                                        bool started, const std::string& url)>;
void set_pgc_page_load_hook(PageLoadHook hook);

}  // namespace trevanto::browser
