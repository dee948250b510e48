#include "browser/browser_area.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/browser_log.h"
#include "browser/browser_tasks.h"
#include "browser/downloads.h"
#include "browser/page_load.h"
#include "browser/page_scripts.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "browser/title_channel.h"
#include "sites/site_addresses.h"
#include "util/error.h"

namespace trevanto::browser {

namespace {

app::BrowserState& state_of(app::AppHandle& app) {
  auto* state = app::get_browser_state(app);
  if (!state) throw Error("Browser-Zustand fehlt.");
  return *state;
}

// The content box's size, read on the main thread, or nullopt when no usable answer came in time.
std::optional<std::pair<double, double>> read_content_box(app::BrowserViews& views) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::optional<std::pair<double, double>> size;
  };
  auto answer = std::make_shared<Answer>();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kContentBoxWaitMs);
  views.post_to_main([answer, &views_ref = views] {
    auto size = views_ref.content_box_size();
    if (size && (size->first <= 0 || size->second <= 0)) size.reset();
    std::lock_guard lock(answer->mutex);
    answer->size = size;
    answer->done = true;
    answer->arrived.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  if (!answer->arrived.wait_until(lock, deadline, [&] { return answer->done; })) return std::nullopt;
  return answer->size;
}

void bind_waiting_job(app::BrowserState& state, std::mutex& mutex, auto& slot, std::uint64_t tab_id,
                      std::string_view line_format) {
  bool bound = false;
  {
    std::lock_guard lock(mutex);
    if (slot && !slot->tab_id) {
      slot->tab_id = tab_id;
      slot->own_tab = true;
      bound = true;
    }
  }
  if (bound) app::browser_log(state, fmt::format(fmt::runtime(line_format), tab_id));
}

}  // namespace

BrowserBounds browser_bounds(app::AppHandle& app, app::BrowserViews& views, double top_offset) {
  auto& state = state_of(app);
  double scale = views.scale_factor().value_or(1.0);
  if (!(scale > 0)) scale = 1.0;
  auto inner = views.inner_size();
  if (auto* error = std::get_if<std::string>(&inner))
    fail("Fenstergröße konnte nicht gelesen werden: {}", *error);
  auto [inner_width, inner_height] = std::get<std::pair<double, double>>(inner);
  double logical_width = inner_width / scale, logical_height = inner_height / scale;

  double width = logical_width, height = logical_height;
  if (auto box = read_content_box(views)) {
    width = box->first;
    height = box->second;
    app::browser_log(
        state, fmt::format("linux bounds: inner_log={:.1f}x{:.1f} vbox_alloc={:.1f}x{:.1f} scale={:.2f}",
                           logical_width, logical_height, width, height, scale));
  }
  BrowserBounds bounds;
  bounds.width = std::max(width, 1.0);
  bounds.height = std::max(height, 1.0);
  bounds.top = std::min(std::max(bounds.height - 1, 1.0), std::max(top_offset, 1.0));
  bounds.area_height = std::max(bounds.height - bounds.top, 1.0);
  return bounds;
}

void show_browser(app::AppHandle& app, bool visible, double top_offset) {
  auto& state = state_of(app);
  {
    std::lock_guard lock(state.layout_mutex);
    state.layout = {visible, top_offset};
  }
  app::BrowserViews* views = app.browser_views();
  if (!views || !views->has_main_window()) throw Error("Hauptfenster nicht gefunden.");
  BrowserBounds bounds = browser_bounds(app, *views, top_offset);
  app::browser_log(state, fmt::format("apply_layout visible={} top_offset={:.1f} win={:.1f}x{:.1f}", visible,
                                      top_offset, bounds.width, bounds.height));

  if (visible) {
    if (views->has_view(app::kMainView)) {
      views->set_auto_resize(app::kMainView, false);
      views->set_view_bounds(app::kMainView, {0, 0, bounds.width, bounds.top});
    }
    if (!active_tab(state)) {
      std::optional<Url> start = take_pending_start_url(state);
      if (!start) {
        auto parsed = parse_url(sites::sites_of(app).geocaching_start);
        if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige Start-URL: {}", *error);
        start = std::get<Url>(std::move(parsed));
      }
      std::uint64_t id =
          create_browser_tab(app, *views, *start, true, bounds.top, bounds.width, bounds.area_height);
      bind_waiting_job(state, state.pgc_job_mutex, state.pgc_job, id,
                       "bound pending PGC import job to initial tab={}");
      bind_waiting_job(state, state.labs_job_mutex, state.labs_job, id,
                       "bound pending Labs import job to initial tab={}");
      bind_waiting_job(state, state.pq_job_mutex, state.pq_job, id,
                       "bound pending PQ import job to initial tab={}");
      emit_tabs_changed(app);
    }
    auto active = active_tab(state);
    for (const auto& [id, label] : snapshot_browser_tabs(state)) {
      if (active && id == active->first) continue;
      if (views->has_view(label)) views->hide_view(label);
    }
    if (active && views->has_view(active->second)) {
      if (auto error =
              views->set_view_bounds(active->second, {0, bounds.top, bounds.width, bounds.area_height}))
        fail("Browser-Größe konnte nicht gesetzt werden: {}", *error);
      if (auto error = views->show_view(active->second))
        fail("Browser konnte nicht eingeblendet werden: {}", *error);
    }
    return;
  }

  for (const auto& [id, label] : snapshot_browser_tabs(state))
    if (views->has_view(label)) views->hide_view(label);
  if (views->has_view(app::kMainView)) {
    views->set_view_bounds(app::kMainView, {0, 0, bounds.width, bounds.height});
    views->set_auto_resize(app::kMainView, true);
  }
}

void sync_browser_layout(app::AppHandle& app, bool visible, double top_offset) {
  TabOpGuard guard(state_of(app));
  show_browser(app, visible, top_offset);
}

std::uint64_t create_browser_tab(app::AppHandle& app, app::BrowserViews& views, const Url& url,
                                 bool make_active, double top, double width, double height) {
  auto& state = state_of(app);
  const std::string text = url.text();
  std::uint64_t id = 0;
  std::string label;
  {
    std::lock_guard lock(state.tabs_mutex);
    id = state.tabs.next_tab_id++;
    label = tab_label(id);
    app::BrowserTab tab;
    tab.label = label;
    tab.url = text;
    tab.title = tab_title_from_url(text);
    tab.gc_code = gc_code_from_text(text);
    tab.id = id;
    tab.loading = true;
    tab.has_gpx_download = false;
    state.tabs.tabs.push_back(std::move(tab));
    if (make_active || !state.tabs.active_tab_id) state.tabs.active_tab_id = id;
  }
  if (is_project_gc_url(url, sites::sites_of(app)))
    bind_waiting_job(state, state.pgc_job_mutex, state.pgc_job, id, "bound pending PGC import job to tab={}");
  app::browser_log(
      state, fmt::format("creating tab id={} label={} at ({:.1f}, {:.1f}) size {:.1f}x{:.1f} url={}", id,
                         label, 0.0, top, width, height, text));

  app::AppHandle* handle = &app;
  app::TabViewSpec spec;
  spec.label = label;
  spec.url = text;
  spec.init_script = init_script(sites::sites_of(app));
  spec.bounds = {0, std::max(top, 0.0), std::max(width, 1.0), std::max(height, 1.0)};
  spec.callbacks.page_load = [handle, id, label](app::PageLoadPhase phase, const std::string& page_url) {
    handle_tab_page_load(*handle, id, label, phase, page_url);
  };
  spec.callbacks.load_failed = [handle, id](const std::string& page_url, const std::string& error) {
    return handle_tab_load_failed(*handle, id, page_url, error);
  };
  spec.callbacks.title_changed = [handle, id](const std::string& title) {
    handle_page_title_message(*handle, id, title);
  };
  spec.callbacks.download_requested = [handle, id, label](app::TabDownloadRequest& request) {
    return handle_download_request(*handle, id, label, request);
  };
  spec.callbacks.download_finished = [handle, id](const app::TabDownloadFinish& finish) {
    handle_download_finished(*handle, id, finish);
  };
  spec.callbacks.new_window = [handle, id](const std::string& requested) {
    handle_tab_new_window(*handle, id, requested);
  };

  if (auto error = views.create_view(std::move(spec))) {
    {
      std::lock_guard lock(state.tabs_mutex);
      auto& tabs = state.tabs.tabs;
      tabs.erase(
          std::remove_if(tabs.begin(), tabs.end(), [&](const app::BrowserTab& tab) { return tab.id == id; }),
          tabs.end());
      if (state.tabs.active_tab_id == id) {
        if (tabs.empty())
          state.tabs.active_tab_id.reset();
        else
          state.tabs.active_tab_id = tabs.back().id;
      }
    }
    fail("Browser-Tab konnte nicht erstellt werden: {}", *error);
  }
  app::browser_log(state, fmt::format("tab id={} created successfully", id));
  return id;
}

void set_pending_start_url(app::BrowserState& state, const Url& url) {
  std::lock_guard lock(state.pending_start_url_mutex);
  state.pending_start_url = url.text();
}

std::optional<Url> take_pending_start_url(app::BrowserState& state) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(state.pending_start_url_mutex);
    text = std::exchange(state.pending_start_url, std::nullopt);
  }
  if (!text) return std::nullopt;
  return try_parse_url(*text);
}

void handle_tab_new_window(app::AppHandle& app, std::uint64_t tab_id, const std::string& url) {
  auto* state = app::get_browser_state(app);
  if (!state) return;
  app::browser_log(*state, fmt::format("tab={} on_new_window url={}", tab_id, url));
  auto parsed = try_parse_url(url);
  if (!parsed || !parsed->is_http()) return;
  app::AppHandle* handle = &app;
  spawn_task([handle, address = std::move(*parsed)] { open_tab_from_new_window_task(*handle, address); });
}

void relayout_after_resize(app::AppHandle& app) {
  auto* state = app::get_browser_state(app);
  if (!state) return;
  app::BrowserLayout layout = browser_panel_layout(*state);
  if (!layout.visible && snapshot_browser_tabs(*state).empty()) return;
  app::AppHandle* handle = &app;
  spawn_task([handle, layout] {
    try {
      sync_browser_layout(*handle, layout.visible, layout.top_offset);
    } catch (const std::exception&) {
      // The result of a re-layout is dropped.
    }
  });
}

}  // namespace trevanto::browser
