// The scripts that run inside the pages of the browser tabs and report through marked document titles:
// the initialisation script (page scan, new-tab link hooks, rescans on page changes), the page-scan,
// forced-scan and profile scripts, and the quick-add clicks.
#pragma once

#include <string>
#include <string_view>

#include "sites/site_addresses.h"

namespace trevanto::browser {

// Installed at the start of every document of a tab (top frame only); evaluated again after each load.
// The scan skips the Project-GC site (and its subdomains) and the Adventure Lab site.
std::string init_script(const sites::SiteAddresses& sites);

// One forced scan, and one more 700 ms later when the page shows no GPX download.
std::string_view page_scan_script();
// One forced scan.
std::string_view forced_scan_script();
// Sends the signed-in user's name and home coordinates from the page data once.
std::string_view profile_script();
// Clicks the list page's GPX button.
std::string_view list_click_script();
// Clicks the cache page's GPX link.
std::string_view cache_click_script();

}  // namespace trevanto::browser
