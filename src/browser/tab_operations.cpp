#include "browser/tab_operations.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "app/browser_log.h"
#include "browser/browser_area.h"
#include "browser/pgc_job.h"
#include "browser/tab_state.h"
#include "util/error.h"
#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

app::BrowserState& state_of(app::AppHandle& app) {
  auto* state = app::get_browser_state(app);
  if (!state) throw Error("Browser-Zustand fehlt.");
  return *state;
}

app::BrowserTab* find_tab(app::BrowserTabs& tabs, std::uint64_t id) {
  auto it = std::find_if(tabs.tabs.begin(), tabs.tabs.end(),
                         [&](const app::BrowserTab& tab) { return tab.id == id; });
  return it == tabs.tabs.end() ? nullptr : &*it;
}

// Re-applies the stored layout when the browser is shown.
void reapply_layout(app::AppHandle& app, app::BrowserState& state) {
  app::BrowserLayout layout = browser_panel_layout(state);
  if (layout.visible) show_browser(app, true, layout.top_offset);
}

// The active tab and its web view; nullopt when either is missing.
std::optional<std::pair<std::uint64_t, std::string>> active_tab_with_view(app::AppHandle& app,
                                                                          app::BrowserState& state) {
  auto active = active_tab(state);
  app::BrowserViews* views = app.browser_views();
  if (!active || !views || !views->has_view(active->second)) return std::nullopt;
  return active;
}

}  // namespace

Url require_http_url(std::string_view text) {
  std::string trimmed(util::trim_unicode(text));
  auto parsed = parse_url(trimmed);
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige URL '{}': {}", trimmed, *error);
  Url url = std::get<Url>(std::move(parsed));
  if (!url.is_http()) throw Error("Es werden nur http- und https-URLs unterstützt.");
  return url;
}

std::uint64_t open_new_tab(app::AppHandle& app, const Url& url, bool make_active) {
  auto& state = state_of(app);
  TabOpGuard guard(state);
  std::size_t count = 0;
  {
    std::lock_guard lock(state.tabs_mutex);
    count = state.tabs.tabs.size();
  }
  app::BrowserViews* views = app.browser_views();
  if (count < kMaxTabs) {
    app::BrowserLayout layout = browser_panel_layout(state);
    if (!views || !views->has_main_window()) throw Error("Hauptfenster nicht gefunden.");
    BrowserBounds bounds =
        browser_bounds(app, *views, layout.top_offset > 0 ? layout.top_offset : kDefaultTopOffset);
    std::uint64_t id =
        create_browser_tab(app, *views, url, make_active, bounds.top, bounds.width, bounds.area_height);
    if (layout.visible) {
      show_browser(app, true, layout.top_offset);
    } else {
      views->hide_view(tab_label(id));  // it keeps loading while hidden
    }
    emit_tabs_changed(app);
    return id;
  }

  auto active = active_tab(state);
  if (!active || !views || !views->has_view(active->second))
    fail("Maximal {} Browser-Tabs gleichzeitig möglich.", kMaxTabs);
  const std::string text = url.text();
  {
    std::lock_guard lock(state.tabs_mutex);
    if (auto* tab = find_tab(state.tabs, active->first)) {
      tab->has_gpx_download = false;
      tab->quick_add_kind.reset();
      tab->gc_code = gc_code_from_text(text);
      tab->favorite_snapshot.reset();
    }
  }
  if (auto error = views->load_url(active->second, text))
    fail("Seite konnte nicht geladen werden: {}", *error);
  emit_tabs_changed(app);
  return active->first;
}

JobTab open_job_tab(app::AppHandle& app, const Url& url) {
  auto& state = state_of(app);
  std::uint64_t next = 0;
  {
    std::lock_guard lock(state.tabs_mutex);
    next = state.tabs.next_tab_id;
  }
  const std::uint64_t id = open_new_tab(app, url, true);
  return {id, id >= next};  // an older id is the active tab the address went to
}

void close_failed_job_tab(app::AppHandle& app, std::uint64_t tab_id) {
  auto& state = state_of(app);
  app::browser_log(state, fmt::format("closing tab id={} of a failed job", tab_id));
  try {
    close_browser_tab(app, tab_id);
  } catch (const std::exception& error) {
    app::browser_log(state, fmt::format("tab={} could not be closed: {}", tab_id, error.what()));
  }
}

std::uint64_t open_url_in_active_tab(app::AppHandle& app, const Url& url) {
  auto& state = state_of(app);
  {
    TabOpGuard guard(state);
    if (auto active = active_tab_with_view(app, state)) {
      const std::string text = url.text();
      {
        std::lock_guard lock(state.tabs_mutex);
        if (auto* tab = find_tab(state.tabs, active->first)) {
          tab->url = text;
          tab->loading = true;
          tab->has_gpx_download = false;
          tab->quick_add_kind.reset();
          tab->gc_code = gc_code_from_text(text);
          tab->favorite_snapshot.reset();
        }
      }
      take_pending_start_url(state);
      if (auto error = app.browser_views()->load_url(active->second, text))
        fail("Seite konnte nicht geladen werden: {}", *error);
      try {
        reapply_layout(app, state);
      } catch (const Error&) {
        // The page is loading already; a layout that cannot be applied now is applied by the next sync.
      }
      emit_tabs_changed(app);
      return active->first;
    }
  }
  return open_new_tab(app, url, true);
}

void close_browser_tab(app::AppHandle& app, std::uint64_t tab_id) {
  auto& state = state_of(app);
  TabOpGuard guard(state);
  std::string label;
  {
    std::lock_guard lock(state.tabs_mutex);
    auto& tabs = state.tabs.tabs;
    if (tabs.size() < 2) return;
    auto it =
        std::find_if(tabs.begin(), tabs.end(), [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
    if (it == tabs.end()) return;
    auto index = static_cast<std::size_t>(it - tabs.begin());
    label = it->label;
    tabs.erase(it);
    if (state.tabs.active_tab_id == tab_id)
      state.tabs.active_tab_id = tabs[std::min(index, tabs.size() - 1)].id;
  }
  std::optional<app::PgcVgpsJob> cancelled;
  {
    std::lock_guard lock(state.pgc_job_mutex);
    if (state.pgc_job && state.pgc_job->tab_id == tab_id)
      cancelled = std::exchange(state.pgc_job, std::nullopt);
  }
  if (cancelled)
    app.emit(app::kMainWindow, "gc-browser-pgc-status", pgc_cancelled_status_payload(*cancelled));
  app::browser_log(state, fmt::format("closing tab id={} label={}", tab_id, label));
  if (app::BrowserViews* views = app.browser_views(); views && views->has_view(label))
    views->close_view(label);
  reapply_layout(app, state);
  emit_tabs_changed(app);
}

void select_browser_tab(app::AppHandle& app, std::uint64_t tab_id) {
  auto& state = state_of(app);
  TabOpGuard guard(state);
  {
    std::lock_guard lock(state.tabs_mutex);
    if (!find_tab(state.tabs, tab_id)) return;
    state.tabs.active_tab_id = tab_id;
  }
  reapply_layout(app, state);
  emit_tabs_changed(app);
}

void reload_active_tab(app::AppHandle& app) {
  auto& state = state_of(app);
  auto active = active_tab_with_view(app, state);
  if (!active) return;
  if (auto error = app.browser_views()->reload(active->second)) fail("Neu laden fehlgeschlagen: {}", *error);
}

void go_back_active_tab(app::AppHandle& app) {
  auto& state = state_of(app);
  auto active = active_tab_with_view(app, state);
  if (!active) return;
  if (auto error = app.browser_views()->eval_script(active->second, "window.history.back();"))
    fail("Zurück-Navigation fehlgeschlagen: {}", *error);
}

void go_forward_active_tab(app::AppHandle& app) {
  auto& state = state_of(app);
  auto active = active_tab_with_view(app, state);
  if (!active) return;
  if (auto error = app.browser_views()->eval_script(active->second, "window.history.forward();"))
    fail("Vorwärts-Navigation fehlgeschlagen: {}", *error);
}

void navigate_job_tab(app::AppHandle& app, std::uint64_t tab_id, const std::string& url_text) {
  auto parsed = parse_url(url_text);
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige URL '{}': {}", url_text, *error);
  const std::string text = std::get<Url>(parsed).text();
  auto& state = state_of(app);
  std::string label;
  {
    std::lock_guard lock(state.tabs_mutex);
    auto* tab = find_tab(state.tabs, tab_id);
    if (!tab) throw Error("Der Browser-Tab wurde geschlossen.");
    tab->url = text;
    tab->loading = true;
    tab->has_gpx_download = false;
    tab->quick_add_kind.reset();
    tab->favorite_snapshot.reset();
    label = tab->label;
  }
  emit_tabs_changed(app);
  app::BrowserViews* views = app.browser_views();
  if (!views || !views->has_view(label)) throw Error("Browser-Tab wurde nicht gefunden.");
  if (auto error = views->load_url(label, text))
    fail("Navigation zu '{}' fehlgeschlagen: {}", url_text, *error);
}

void open_tab_from_page_task(app::AppHandle& app, const Url& url) {
  try {
    open_new_tab(app, url, true);
  } catch (const std::exception& error) {
    if (auto* state = app::get_browser_state(app))
      app::browser_log(*state, fmt::format("open_new_tab from hook failed: {}", error.what()));
  }
}

void open_tab_from_new_window_task(app::AppHandle& app, const Url& url) {
  try {
    open_new_tab(app, url, true);
  } catch (const std::exception& error) {
    if (auto* state = app::get_browser_state(app))
      app::browser_log(*state, fmt::format("open_new_tab from on_new_window failed: {}", error.what()));
  }
}

std::string pgc_cancelled_status_payload(const app::PgcVgpsJob& job) {
  return pgc_status_payload(false, "cancelled", job, std::nullopt);
}

}  // namespace trevanto::browser
