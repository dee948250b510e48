#include "sites/site_addresses.h"

namespace trevanto::sites {

SiteAddresses production_sites() { return SiteAddresses{}; }

const SiteAddresses& sites_of(app::AppHandle& app) {
  static const SiteAddresses production;
  const SiteAddresses* registered = app.states().find<SiteAddresses>();
  return registered ? *registered : production;
}

}  // namespace trevanto::sites
