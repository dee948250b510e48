// The browser area over the main window: the page says whether it is shown and where it begins; this
// turns that into geometry, places the active tab there, hides the others, shrinks the main page's view
// to the band above, and creates tabs (the first one when the area is first shown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/url.h"

namespace trevanto::browser {

// The tab operations' lock as a scope guard.
class TabOpGuard {
 public:
  explicit TabOpGuard(app::BrowserState& state) : lock_(state.tab_op_lock) { lock_.lock(); }
  ~TabOpGuard() { lock_.unlock(); }
  TabOpGuard(const TabOpGuard&) = delete;
  TabOpGuard& operator=(const TabOpGuard&) = delete;

 private:
  app::TabOpLock& lock_;
};

// How long browser_bounds waits for the main thread's answer about the content box.
inline constexpr int kContentBoxWaitMs = 200;

struct BrowserBounds {
  double width = 0;   // window width, logical pixels
  double height = 0;  // window height
  double top = 0;     // the area's top
  double area_height = 0;
};

// Throws Error with the German text. The caller holds no plain lock.
BrowserBounds browser_bounds(app::AppHandle& app, app::BrowserViews& views, double top_offset);

// Applies a layout; the caller holds tab_op_lock. Throws Error with the German text.
void show_browser(app::AppHandle& app, bool visible, double top_offset);

// Takes tab_op_lock and runs show_browser. Throws Error with the German text.
void sync_browser_layout(app::AppHandle& app, bool visible, double top_offset);

// Makes the tab record and its web view; the caller holds tab_op_lock and emits the tabs-changed event.
// Returns the new tab's id. Throws Error with the German text.
std::uint64_t create_browser_tab(app::AppHandle& app, app::BrowserViews& views, const Url& url,
                                 bool make_active, double top, double width, double height);

void set_pending_start_url(app::BrowserState& state, const Url& url);
std::optional<Url> take_pending_start_url(app::BrowserState& state);

// A tab's request to open a window: http and https addresses open in a new active tab (a detached
// task); the framework's own window is always denied.
void handle_tab_new_window(app::AppHandle& app, std::uint64_t tab_id, const std::string& url);

// The main window got a new size: lays the area out again (a detached task) when it is shown, or gives
// the main page its full size back when it is hidden and a tab exists.
void relayout_after_resize(app::AppHandle& app);

}  // namespace trevanto::browser
