/*
 * Registers the page's browser commands and carries out the ones that open addresses or start a
 * quick add. A handler reads its arguments, looks up the browser state, calls a helper and answers
 * null; layout, tab and navigation commands go on to the area and tab operations. Opening an
 * address ends in one of three ways: a tab that is already there is reused, a new tab is made, or
 * the address is stored as pending start address. Quick adds leave a timed mark in the state,
 * which the download handling later consumes to decide on automatic import.
 */
#include "browser/browser_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "app/browser_log.h"
#include "browser/browser_area.h"
#include "browser/downloads.h"
#include "browser/page_scripts.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "sites/site_addresses.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

app::BrowserState& browser_state(const app::Call& call) {
  return app::arg_state<app::BrowserState>(call, "BrowserState");
}

// A target address of the page: trimmed, parsed, http or https.
Url target_url(std::string_view text) {
  // The variant holds either the error text or the address, so the error has to be ruled out
  // before std::get<Url>, which throws on the wrong alternative.
  auto parsed = parse_url(util::trim_unicode(text));
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige Ziel-URL: {}", *error);
  Url url = std::get<Url>(std::move(parsed));
  // Checked after parsing, so a well-formed address with another scheme gets its own message
  // instead of a parse error.
  if (!url.is_http()) throw Error("Es werden nur http- und https-URLs unterstützt.");
  return url;
}

// sync_browser_layout takes tab_op_lock itself, so a caller must not hold a TabOpGuard here. A
// failure is logged when the state exists and goes on to the caller in either case.
void gc_browser_sync(app::AppHandle& app, bool visible, double top_offset) {
  try {
    sync_browser_layout(app, visible, top_offset);
  } catch (const Error& error) {
    if (auto* state = app::get_browser_state(app))
      app::browser_log(*state, fmt::format("gc_browser_sync error: {}", error.what()));
    throw;
  }
}

// With no tab at all the address becomes the pending start address; with a matching tab that tab
// becomes active; otherwise a new active tab is opened. The address is checked first, so a bad one
// throws before a lock is taken.
void gc_browser_open_url(app::AppHandle& app, app::BrowserState& state, const std::string& text) {
  Url url = target_url(text);
  const std::string normalised = url.text();
  app::browser_log(state, fmt::format("gc_browser_open_url url={}", normalised));
  {
    // The guard covers the search and the switch as one step. Its block ends before open_new_tab,
    // which is therefore called without the lock.
    TabOpGuard guard(state);
    bool found = false;
    bool any = false;
    {
      // tabs_mutex is the inner lock and covers only the list access; it is released before the
      // layout is read and applied below.
      std::lock_guard lock(state.tabs_mutex);
      any = !state.tabs.tabs.empty();
      if (any) {
        auto code = gc_code_from_text(normalised);
        for (const auto& tab : state.tabs.tabs) {
          // The test for `code` matters: two empty optionals compare equal, so without it an
          // address that has no code would match the first tab that has none either. The first
          // match in list order wins.
          if (util::iequals_ascii(tab.url, normalised) || (code && tab.gc_code == code)) {
            state.tabs.active_tab_id = tab.id;
            found = true;
            break;
          }
        }
      }
    }
    if (!any) {
      set_pending_start_url(state, url);
      return;
    }
    if (found) {
      // While the area is hidden only the active id changes and nothing is laid out; the page is
      // told in both cases.
      app::BrowserLayout layout = browser_panel_layout(state);
      if (layout.visible) show_browser(app, true, layout.top_offset);
      emit_tabs_changed(app);
      return;
    }
  }
  open_new_tab(app, url, true);
}

// Loads the preset in the active tab when that tab has a web view, and otherwise stores it as
// pending start address. Unlike gc_browser_open_url it neither searches the other tabs nor opens a
// new one.
void gc_browser_open_preset(app::AppHandle& app, app::BrowserState& state, const std::string& site) {
  const auto& sites = sites::sites_of(app);
  std::string start;
  if (site == "geocaching")
    start = sites.geocaching_start;
  else if (site == "project-gc")
    start = sites.project_gc_start;
  else
    fail("Unbekannte Webseite: {}", site);
  auto parsed = parse_url(start);
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige Ziel-URL: {}", *error);
  const Url url = std::get<Url>(std::move(parsed));

  // Held to the end of the function, so tab operations under the same lock cannot run between
  // choosing the active tab and loading into it.
  TabOpGuard guard(state);
  auto active = active_tab(state);
  app::BrowserViews* views = app.browser_views();
  if (active && views && views->has_view(active->second)) {
    {
      std::lock_guard lock(state.tabs_mutex);
      for (auto& tab : state.tabs.tabs) {
        if (tab.id != active->first) continue;
        // These values describe the page that is about to be left. They are cleared before the
        // load starts, so that they are not taken for findings about the new page.
        tab.has_gpx_download = false;
        tab.quick_add_kind.reset();
        tab.gc_code.reset();
        tab.favorite_snapshot.reset();
        tab.personal_note_snapshot.reset();
      }
    }
    // An address still pending is dropped, because this load takes its place.
    take_pending_start_url(state);
    if (auto error = views->load_url(active->second, url.text()))
      fail("Seite konnte nicht geladen werden: {}", *error);
    emit_tabs_changed(app);
    return;
  }
  set_pending_start_url(state, url);
}

// A missing text and one of nothing but white space both lead to the geocaching start address;
// other text has to pass target_url.
void gc_browser_new_tab(app::AppHandle& app, const std::optional<std::string>& text) {
  std::string chosen;
  if (text) chosen = std::string(util::trim_unicode(*text));
  if (chosen.empty()) chosen = sites::sites_of(app).geocaching_start;
  open_new_tab(app, target_url(chosen), true);
}

// Needs an active tab with a web view and starts the download by a script click in its page. The
// file itself arrives later through handle_download_request.
void quick_add(app::AppHandle& app, app::BrowserState& state, bool cache_page) {
  auto active = active_tab(state);
  if (!active) throw Error("Browser ist nicht geöffnet.");
  app::BrowserViews* views = app.browser_views();
  if (!views || !views->has_view(active->second)) throw Error("Browser-Tab ist nicht geöffnet.");
  app::browser_log(state, fmt::format("{} invoked on tab={}",
                                      cache_page ? "gc_browser_quick_add_cache" : "gc_browser_quick_add_list",
                                      active->first));
  // Set before the click, since the download request looks for this mark: if the click came first,
  // a quick request could find none and would not be imported automatically.
  set_quick_add_deadline(state, active->first, cache_page ? kQuickAddCacheSeconds : kQuickAddListSeconds);
  if (!cache_page) {
    if (auto error = views->eval_script(active->second, std::string(list_click_script())))
      fail("Listen-GPX-Download konnte nicht ausgelöst werden: {}", *error);
    return;
  }
  // The result of the scan is ignored, so a failed scan does not stop the click; only a failed
  // click is reported.
  views->eval_script(active->second, std::string(forced_scan_script()));
  if (auto error = views->eval_script(active->second, std::string(cache_click_script())))
    fail("GPX-Download konnte nicht ausgelöst werden: {}", *error);
}

}  // namespace

// There is one mark for the whole browser, so a newer quick add replaces an older one, even that
// of another tab. The steady clock keeps the deadline unaffected by changes to the system time.
void set_quick_add_deadline(app::BrowserState& state, std::uint64_t tab_id, int seconds) {
  std::lock_guard lock(state.quick_add_mutex);
  state.quick_add = std::pair{tab_id, std::chrono::steady_clock::now() + std::chrono::seconds(seconds)};
}

void register_browser_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
  // Captured by value in the handlers, because a reference to this local would dangle once
  // registration has returned.
  const app::Answer null_answer(Json(nullptr));
  dispatcher.add("gc_browser_sync", Mode::Async, [null_answer](Call& call) {
    bool visible = app::arg_flag(call, "visible");
    double top_offset = app::arg_number(call, "topOffset");
    browser_state(call);
    gc_browser_sync(*call.app, visible, top_offset);
    return null_answer;
  });
  dispatcher.add("gc_browser_open_url", Mode::Async, [null_answer](Call& call) {
    std::string url = app::arg_text(call, "url");
    gc_browser_open_url(*call.app, browser_state(call), url);
    return null_answer;
  });
  dispatcher.add("gc_browser_open_preset", Mode::Async, [null_answer](Call& call) {
    std::string site = app::arg_text(call, "site");
    gc_browser_open_preset(*call.app, browser_state(call), site);
    return null_answer;
  });
  dispatcher.add("gc_browser_new_tab", Mode::Async, [null_answer](Call& call) {
    auto url = app::arg_text_opt(call, "url");
    browser_state(call);
    gc_browser_new_tab(*call.app, url);
    return null_answer;
  });
  dispatcher.add("gc_browser_close_tab", Mode::Async, [null_answer](Call& call) {
    std::uint64_t id = app::arg_tab_id(call, "tabId");
    browser_state(call);
    close_browser_tab(*call.app, id);
    return null_answer;
  });
  dispatcher.add("gc_browser_select_tab", Mode::Async, [null_answer](Call& call) {
    std::uint64_t id = app::arg_tab_id(call, "tabId");
    browser_state(call);
    select_browser_tab(*call.app, id);
    return null_answer;
  });
  dispatcher.add("gc_browser_reload", Mode::Async, [null_answer](Call& call) {
    browser_state(call);
    reload_active_tab(*call.app);
    return null_answer;
  });
  dispatcher.add("gc_browser_go_back", Mode::Async, [null_answer](Call& call) {
    browser_state(call);
    go_back_active_tab(*call.app);
    return null_answer;
  });
  dispatcher.add("gc_browser_go_forward", Mode::Async, [null_answer](Call& call) {
    browser_state(call);
    go_forward_active_tab(*call.app);
    return null_answer;
  });
  dispatcher.add("gc_browser_quick_add_list", Mode::Async, [null_answer](Call& call) {
    quick_add(*call.app, browser_state(call), false);
    return null_answer;
  });
  dispatcher.add("gc_browser_quick_add_cache", Mode::Async, [null_answer](Call& call) {
    quick_add(*call.app, browser_state(call), true);
    return null_answer;
  });
  // The one command registered as Sync; its work is confined to the file system and takes none of
  // the browser's locks.
  dispatcher.add("cleanup_browser_download", Mode::Sync, [null_answer](Call& call) {
    std::string path = app::arg_text(call, "path");
    cleanup_browser_download(browser_state(call), path);
    return null_answer;
  });
}

}  // namespace trevanto::browser
