// The outside sites that the in-app browser shows and the site automations drive: the geocaching site,
// its Adventure Lab site and the Project-GC site. The product always uses the real sites; the headless
// runner and the test build may register others (fixture hosts) in the app's states.
#pragma once

#include <string>

#include "app/app_handle.h"

namespace trevanto::sites {

struct SiteAddresses {
  std::string display_name = "Geocaching.com";
  std::string geocaching_start = "https://www.geocaching.com/";  // the start page (the site's root)
  std::string geocaching_domain = "geocaching.com";  // the bare domain; "www." + it is the second host
  std::string labs_host = "labs.geocaching.com";
  std::string labs_start = "https://labs.geocaching.com/";  // scheme://host[:port]/ of the Adventure Lab site
  std::string project_gc_start = "https://project-gc.com/";
  std::string project_gc_domain = "project-gc.com";
};

// The production sites.
SiteAddresses production_sites();

// The registered sites, else the production sites.
const SiteAddresses& sites_of(app::AppHandle& app);

}  // namespace trevanto::sites
