#include "sites/site_addresses.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "util/utf8_text.h"

namespace trevanto::sites {

namespace {

struct Base {
  std::string root;  // scheme://host[:port]/
  std::string host;
};

// "http[s]://host[:port]" with an optional "/" and nothing else.
std::optional<Base> read_base(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string_view text = util::trim_ascii(value);
  std::string_view scheme;
  if (util::istarts_with_ascii(text, "http://"))
    scheme = "http://";
  else if (util::istarts_with_ascii(text, "https://"))
    scheme = "https://";
  else
    return std::nullopt;
  std::string_view authority = text.substr(scheme.size());
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string_view::npos) return std::nullopt;
  std::string host = util::ascii_lower(authority.substr(0, authority.find(':')));
  if (host.empty()) return std::nullopt;
  return Base{util::ascii_lower(scheme) + util::ascii_lower(authority) + "/", host};
}

}  // namespace

SiteAddresses production_sites() { return SiteAddresses{}; }

SiteAddresses sites_from_environment() {
  SiteAddresses sites;
  if (auto gc = read_base("TREVANTO_SITE_GEOCACHING")) {
    sites.geocaching_start = gc->root;
    sites.geocaching_domain = gc->host.starts_with("www.") ? gc->host.substr(4) : gc->host;
  }
  if (auto labs = read_base("TREVANTO_SITE_LABS")) {
    sites.labs_host = labs->host;
    sites.labs_start = labs->root;
  }
  if (auto pgc = read_base("TREVANTO_SITE_PROJECT_GC")) {
    sites.project_gc_start = pgc->root;
    sites.project_gc_domain = pgc->host.starts_with("www.") ? pgc->host.substr(4) : pgc->host;
  }
  return sites;
}

const SiteAddresses& sites_of(app::AppHandle& app) {
  static const SiteAddresses production;
  const SiteAddresses* registered = app.states().find<SiteAddresses>();
  return registered ? *registered : production;
}

}  // namespace trevanto::sites
