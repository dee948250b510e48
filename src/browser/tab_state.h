// The browser's tab records as the rest of the browser reads them: the active tab, the tab list event
// "gc-browser-tabs-changed", and the small derivations of a tab's title and GC code from its address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/url.h"
#include "sites/site_addresses.h"
#include "util/json.h"

namespace trevanto::browser {

inline constexpr std::string_view kTabLabelPrefix = "gc-browser-tab-";

std::string tab_label(std::uint64_t id);

// The active tab's id and a copy of its web-view label; none without one.
std::optional<std::pair<std::uint64_t, std::string>> active_tab(app::BrowserState& state);

// The tabs as the page and macros see them (BrowserTabEntry), in list order.
OrderedJson tabs_payload(const std::vector<app::BrowserTab>& tabs);

// Sends "gc-browser-tabs-changed" {"tabs", "activeTabId"} to the window "main".
void emit_tabs_changed(app::AppHandle& app);

// The first title of a new tab: the host without a leading "www.", else "Webbrowser".
std::string tab_title_from_url(std::string_view url_text);

// The first word-bounded GC code (GC plus 2 to 8 letters or digits) in a text, upper-cased.
std::optional<std::string> gc_code_from_text(std::string_view text);

// Whether the address lies on the Project-GC site (its domain or a subdomain of it).
bool is_project_gc_url(const Url& url, const sites::SiteAddresses& sites);

// The stored layout request (visible, top offset).
app::BrowserLayout browser_panel_layout(app::BrowserState& state);

// (tab id, web-view label) of every tab in list order.
std::vector<std::pair<std::uint64_t, std::string>> snapshot_browser_tabs(app::BrowserState& state);

}  // namespace trevanto::browser
