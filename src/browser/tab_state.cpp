#include "browser/tab_state.h"

#include <fmt/format.h>

#include <mutex>

#include "app/browser_log.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string tab_label(std::uint64_t id) { return fmt::format("{}{}", kTabLabelPrefix, id); }

std::optional<std::pair<std::uint64_t, std::string>> active_tab(app::BrowserState& state) {
  std::lock_guard lock(state.tabs_mutex);
  if (!state.tabs.active_tab_id) return std::nullopt;
  for (const auto& tab : state.tabs.tabs)
    if (tab.id == *state.tabs.active_tab_id) return std::pair{tab.id, tab.label};
  return std::nullopt;
}

OrderedJson tabs_payload(const std::vector<app::BrowserTab>& tabs) {
  OrderedJson list = OrderedJson::array();
  for (const auto& tab : tabs) {
    OrderedJson entry;
    entry["id"] = tab.id;
    entry["url"] = tab.url;
    entry["title"] = tab.title;
    entry["loading"] = tab.loading;
    entry["hasGpxDownload"] = tab.has_gpx_download;
    entry["quickAddKind"] = tab.quick_add_kind ? OrderedJson(*tab.quick_add_kind) : OrderedJson(nullptr);
    entry["gcCode"] = tab.gc_code ? OrderedJson(*tab.gc_code) : OrderedJson(nullptr);
    list.push_back(std::move(entry));
  }
  return list;
}

void emit_tabs_changed(app::AppHandle& app) {
  OrderedJson payload;
  payload["tabs"] = OrderedJson::array();
  payload["activeTabId"] = nullptr;
  if (auto* state = app::get_browser_state(app)) {
    std::lock_guard lock(state->tabs_mutex);
    payload["tabs"] = tabs_payload(state->tabs.tabs);
    if (state->tabs.active_tab_id) payload["activeTabId"] = *state->tabs.active_tab_id;
  }
  app.emit(app::kMainWindow, "gc-browser-tabs-changed", dump_json(payload));
}

std::string tab_title_from_url(std::string_view url_text) {
  auto url = try_parse_url(url_text);
  if (!url || !url->host) return "Webbrowser";
  std::string_view host = *url->host;
  if (host.size() > 3 && host.starts_with("www.")) host.remove_prefix(4);
  return host.empty() ? "Webbrowser" : std::string(host);
}

std::optional<std::string> gc_code_from_text(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    if (i > 0 && is_ascii_alnum(text[i - 1])) continue;
    if ((text[i] != 'G' && text[i] != 'g') || (text[i + 1] != 'C' && text[i + 1] != 'c')) continue;
    std::size_t end = i + 2;
    while (end < text.size() && is_ascii_alnum(text[end])) ++end;
    std::size_t length = end - i;
    if (length >= 4 && length <= 10) return util::ascii_upper(text.substr(i, length));
  }
  return std::nullopt;
}

bool is_project_gc_url(const Url& url, const sites::SiteAddresses& sites) {
  if (!url.host || url.host->empty()) return false;
  std::string host = util::ascii_lower(*url.host);
  const std::string& domain = sites.project_gc_domain;
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

app::BrowserLayout browser_panel_layout(app::BrowserState& state) {
  std::lock_guard lock(state.layout_mutex);
  return state.layout;
}

std::vector<std::pair<std::uint64_t, std::string>> snapshot_browser_tabs(app::BrowserState& state) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  std::lock_guard lock(state.tabs_mutex);
  out.reserve(state.tabs.tabs.size());
  for (const auto& tab : state.tabs.tabs) out.emplace_back(tab.id, tab.label);
  return out;
}

}  // namespace trevanto::browser
