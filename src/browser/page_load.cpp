#include "browser/page_load.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "browser/page_scripts.h"
#include "browser/tab_state.h"
#include "browser/url.h"
#include "exports/export_text.h"
#include "sites/site_addresses.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

std::mutex hook_mutex;
PageLoadHook pgc_hook;
LoadFailedHook pgc_failed_hook;

bool is_labs_url(const Url& url, const sites::SiteAddresses& sites) {
  return url.host && util::iequals_ascii(*url.host, sites.labs_host);
}

// The geocaching site's search page, where the profile script reads the signed-in user.
bool is_search_page(const Url& url, const sites::SiteAddresses& sites) {
  if (!url.host) return false;
  std::string host = util::ascii_lower(*url.host);
  const std::string& domain = sites.geocaching_domain;
  bool on_site = host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
  std::string path = util::ascii_lower(url.path);
  return on_site && (path == "/play/search" || path.starts_with("/play/search/"));
}

bool profile_sync_dismissed(app::AppHandle& app) {
  auto* state = app.states().find<app::AppState>();
  if (!state) return false;
  // The main thread never waits for a command that holds the lock: then the script runs anyway.
  std::unique_lock lock(state->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  const auto& config = state->record.config;
  return config.gc_profile_sync_dismissed_name && config.gc_profile_sync_dismissed_home;
}

// The interface language; German while a command holds the settings (the main thread never waits for one).
std::string interface_language(app::AppHandle& app) {
  auto* state = app.states().find<app::AppState>();
  if (!state) return "de";
  std::unique_lock lock(state->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return "de";
  return state->record.config.language;
}

}  // namespace

std::string unreachable_page_html(const std::string& url, const std::string& error,
                                  std::string_view language) {
  auto parsed = try_parse_url(url);
  const std::string site = exports::escape_xml_text(parsed && parsed->host ? *parsed->host : url);
  const bool english = language == "en";
  const std::string heading = english ? fmt::format("The website {} cannot be reached.", site)
                                      : fmt::format("Die Website {} ist nicht erreichbar.", site);
  const char* advice =
      english ? "Please check the internet connection." : "Bitte die Internetverbindung prüfen.";
  const std::string title =
      english ? fmt::format("{} – not reachable", site) : fmt::format("{} – nicht erreichbar", site);
  return fmt::format(
      R"(<!DOCTYPE html><html lang="{}"><head><meta charset="utf-8"><title>{}</title><style>)"
      R"(:root{{color-scheme:light dark;font:15px/1.5 system-ui,sans-serif}})"
      R"(body{{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center}})"
      R"(main{{max-width:36rem;padding:2rem}}h1{{font-size:1.3rem;margin:0 0 .5rem}}p{{margin:.4rem 0}})"
      R"(.detail{{opacity:.7;font-size:.85rem;overflow-wrap:anywhere}})"
      R"(</style></head><body><main data-trvn="load-failed"><h1>{}</h1><p>{}</p>)"
      R"(<p class="detail" data-trvn="url">{}</p><p class="detail" data-trvn="reason">{}</p></main></body></html>)",
      english ? "en" : "de", title, heading, advice, exports::escape_xml_text(url),
      exports::escape_xml_text(error));
}

std::optional<std::string> unreachable_site_text(const app::BrowserTab& tab) {
  if (!tab.load_failure || tab.load_failure->url != tab.url) return std::nullopt;
  auto url = try_parse_url(tab.url);
  const std::string site = url && url->host ? *url->host : tab.url;
  if (tab.load_failure->language == "en")
    return fmt::format("The website {} cannot be reached. Please check the internet connection. ({})", site,
                       tab.load_failure->error);
  return fmt::format("Die Website {} ist nicht erreichbar. Bitte die Internetverbindung prüfen. ({})", site,
                     tab.load_failure->error);
}

std::string handle_tab_load_failed(app::AppHandle& app, std::uint64_t tab_id, const std::string& url_text,
                                   const std::string& error) {
  const std::string language = interface_language(app);
  std::string page = unreachable_page_html(url_text, error, language);
  auto* state = app::get_browser_state(app);
  if (!state) return page;
  auto url = try_parse_url(url_text);
  const std::string text = url ? url->text() : url_text;
  app::browser_log(*state, fmt::format("tab={} page_load failed url={} error={}", tab_id, text, error));
  std::optional<std::string> unreachable;
  {
    std::lock_guard lock(state->tabs_mutex);
    for (auto& tab : state->tabs.tabs) {
      if (tab.id != tab_id) continue;
      tab.load_failure = app::BrowserTab::LoadFailure{text, error, language};
      if (tab.url.empty() || tab.url == "about:blank") tab.url = text;
      unreachable = unreachable_site_text(tab);
    }
  }
  if (!unreachable) return page;
  LoadFailedHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = pgc_failed_hook;
  }
  if (hook) hook(app, tab_id, *unreachable);
  return page;
}

void set_pgc_load_failed_hook(LoadFailedHook hook) {
  std::lock_guard lock(hook_mutex);
  pgc_failed_hook = std::move(hook);
}

void set_pgc_page_load_hook(PageLoadHook hook) {
  std::lock_guard lock(hook_mutex);
  pgc_hook = std::move(hook);
}

void handle_tab_page_load(app::AppHandle& app, std::uint64_t tab_id, const std::string& label,
                          app::PageLoadPhase phase, const std::string& url_text) {
  auto* state = app::get_browser_state(app);
  if (!state) return;
  const bool started = phase == app::PageLoadPhase::Started;
  auto url = try_parse_url(url_text);
  const std::string text = url ? url->text() : url_text;
  app::browser_log(*state, fmt::format("tab={} page_load loading={} url={}", tab_id, started, text));
  {
    std::lock_guard lock(state->tabs_mutex);
    auto& tabs = state->tabs.tabs;
    auto it =
        std::find_if(tabs.begin(), tabs.end(), [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
    if (it != tabs.end()) {
      const bool changed = it->url != text;
      it->url = text;
      it->loading = started;
      if (started && it->load_failure && it->load_failure->url != text) it->load_failure.reset();
      if (started && changed) {
        it->title = tab_title_from_url(text);
        it->gc_code = gc_code_from_text(text);
        it->has_gpx_download = false;
        it->quick_add_kind.reset();
        it->favorite_snapshot.reset();
      }
    }
  }
  if (!started) {
    const auto& sites = sites::sites_of(app);
    if (app::BrowserViews* views = app.browser_views()) {
      views->eval_script(label, init_script(sites));
      if (!url || !(is_project_gc_url(*url, sites) || is_labs_url(*url, sites)))
        views->eval_script(label, std::string(page_scan_script()));
      if (url && is_search_page(*url, sites) && !profile_sync_dismissed(app))
        views->eval_script(label, std::string(profile_script()));
    }
  }
  PageLoadHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = pgc_hook;
  }
  if (hook) hook(app, tab_id, label, started, text);
  emit_tabs_changed(app);
}

}  // namespace trevanto::browser
