#include "testing/environment.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "util/utf8_text.h"

namespace trevanto::testing {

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

std::string without_www(const std::string& host) { return host.starts_with("www.") ? host.substr(4) : host; }

// The variable's value without trailing slashes, or `fallback` when it is unset or empty.
std::string origin_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  std::string origin(value);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

sites::SiteAddresses sites_from_environment() {
  sites::SiteAddresses sites;
  if (auto gc = read_base("TREVANTO_SITE_GEOCACHING")) {
    sites.geocaching_start = gc->root;
    sites.geocaching_domain = without_www(gc->host);
  }
  if (auto labs = read_base("TREVANTO_SITE_LABS")) {
    sites.labs_host = labs->host;
    sites.labs_start = labs->root;
  }
  if (auto pgc = read_base("TREVANTO_SITE_PROJECT_GC")) {
    sites.project_gc_start = pgc->root;
    sites.project_gc_domain = without_www(pgc->host);
  }
  return sites;
}

elevation::DemSources dem_sources_from_environment() {
  elevation::DemSources sources;
  sources.source_1 = origin_or("TREVANTO_DEM_SOURCE_1", sources.source_1);
  sources.source_2 = origin_or("TREVANTO_DEM_SOURCE_2", sources.source_2);
  return sources;
}

update::UpdateServer update_server_from_environment() {
  update::UpdateServer server = update::built_in_update_server();
  // Set but empty: no server, as a build without the option.
  if (std::getenv("TREVANTO_UPDATE_BASE_URL")) server.base_url = origin_or("TREVANTO_UPDATE_BASE_URL", "");
  if (const char* ca = std::getenv("TREVANTO_UPDATE_CA_FILE")) server.ca_file = ca;
  return server;
}

std::string browser_proxy_from_environment() {
  const char* proxy = std::getenv("TREVANTO_BROWSER_PROXY");
  return proxy ? std::string(proxy) : std::string();
}

void use_test_environment(app::AppHandle& app) {
  app.states().manage(std::make_shared<elevation::DemSources>(dem_sources_from_environment()));
  app.states().manage(std::make_shared<sites::SiteAddresses>(sites_from_environment()));
  update::set_update_server(update_server_from_environment());
}

}  // namespace trevanto::testing
