// The page-load handler of every browser tab: keeps the tab record in step with the page, starts the page
// scripts in each finished page, notes a page that could not be fetched, and tells the page that the tab
// list changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/browser_views.h"
#include "app/managed_states.h"

namespace trevanto::browser {

// Main thread. `label` names the web view that raised the event (the scripts go there even when the tab's
// record is gone).
void handle_tab_page_load(app::AppHandle& app, std::uint64_t tab_id, const std::string& label,
                          app::PageLoadPhase phase, const std::string& url);

// Main thread. The tab's page could not be fetched: the tab records it (the site jobs end on it) and the
// load-failed hook hears of it. Answers the page the tab shows instead (unreachable_page_html in the
// interface language).
std::string handle_tab_load_failed(app::AppHandle& app, std::uint64_t tab_id, const std::string& url,
                                   const std::string& error);

// The page shown in a tab whose address could not be fetched: that the site cannot be reached, the
// address and the engine's reason, in German or (language "en") English.
std::string unreachable_page_html(const std::string& url, const std::string& error,
                                  std::string_view language);

// The text a site job ends with when its tab's current page could not be fetched, or none; in the
// interface language of the failure.
std::optional<std::string> unreachable_site_text(const app::BrowserTab& tab);

// Called after the tab record was updated, with the tab id, the label of the event's web view, whether
// loading started and the URL: the Project-GC job's page-load entry. Empty until that job registers it.
using PageLoadHook = std::function<void(app::AppHandle&, std::uint64_t tab_id, const std::string& label,
                                        bool started, const std::string& url)>;
void set_pgc_page_load_hook(PageLoadHook hook);

// Called when a tab's page could not be fetched, with the tab id and the text of unreachable_site_text:
// the Project-GC job's entry (its steps follow page loads, not a loop that could look at the tab).
using LoadFailedHook = std::function<void(app::AppHandle&, std::uint64_t tab_id, const std::string& text)>;
void set_pgc_load_failed_hook(LoadFailedHook hook);

}  // namespace trevanto::browser
