// A fake of the main window's web views for the in-app browser's tests: it records every view, its
// bounds, visibility, loads, reloads and scripts, runs "main-thread" work on a thread of its own, and
// lets a test fire the tab callbacks (page loads, titles, downloads, new windows) as WebKit would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browser_views.h"
#include "app/headless_app.h"

namespace trevanto::testing {

class FakeBrowserViews : public app::BrowserViews {
 public:
  struct View {
    std::string label;
    std::string url;  // created with, then each load_url
    std::string init_script;
    app::ViewBounds bounds;
    bool visible = true;
    bool auto_resize = false;
    bool closed = false;
    int reloads = 0;
    std::vector<std::string> loads;    // load_url calls
    std::vector<std::string> scripts;  // eval_script calls
    app::TabViewCallbacks callbacks;
  };

  FakeBrowserViews();
  ~FakeBrowserViews() override;

  // ---- what the test sets ----
  bool main_window = true;
  std::optional<double> scale = 1.0;
  std::variant<std::pair<double, double>, std::string> inner = std::pair{1000.0, 700.0};  // physical
  std::optional<std::pair<double, double>> content_box = std::pair{1000.0, 700.0};
  std::optional<std::string> fail_create;  // create_view answers this error
  std::map<std::string, std::string, std::less<>>
      fail_op;  // "op:label" → error, e.g. "show:gc-browser-tab-1"

  // Blocks the fake main thread until release_main_thread() (for the content-box time-out).
  void block_main_thread();
  void release_main_thread();
  // Waits until every posted main-thread work item has run.
  void drain_main_thread();

  // ---- what the test reads ----
  std::optional<View> view(std::string_view label) const;
  std::vector<std::string> labels() const;  // open views in creation order (the main view first)

  // Fires a callback of a view on the fake main thread and waits for it.
  void fire_page_load(std::string_view label, app::PageLoadPhase phase, const std::string& url);
  void fire_title(std::string_view label, const std::string& title);
  // The page the tab shows in place of `url`, which could not be fetched.
  std::string fire_load_failed(std::string_view label, const std::string& url, const std::string& error);
  bool fire_download_request(std::string_view label, app::TabDownloadRequest& request);
  void fire_download_finished(std::string_view label, const app::TabDownloadFinish& finish);
  void fire_new_window(std::string_view label, const std::string& url);

  // ---- app::BrowserViews ----
  bool has_main_window() override;
  std::optional<double> scale_factor() override;
  std::variant<std::pair<double, double>, std::string> inner_size() override;
  void post_to_main(std::function<void()> work) override;
  std::optional<std::pair<double, double>> content_box_size() override;
  bool has_view(std::string_view label) override;
  std::optional<std::string> create_view(app::TabViewSpec spec) override;
  std::optional<std::string> show_view(std::string_view label) override;
  std::optional<std::string> hide_view(std::string_view label) override;
  std::optional<std::string> set_view_bounds(std::string_view label, const app::ViewBounds& bounds) override;
  std::optional<std::string> set_auto_resize(std::string_view label, bool on) override;
  std::optional<std::string> close_view(std::string_view label) override;
  std::optional<std::string> load_url(std::string_view label, const std::string& url) override;
  std::optional<std::string> reload(std::string_view label) override;
  std::optional<std::string> eval_script(std::string_view label, const std::string& script) override;

 private:
  std::optional<std::string> failure(std::string_view op, std::string_view label) const;
  template <typename F>
  std::optional<std::string> with_view(std::string_view op, std::string_view label, F change);
  void run_on_fake_main(std::function<void()> work);
  void main_loop();

  mutable std::mutex mutex_;
  std::vector<View> views_;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<std::function<void()>> queue_;
  bool blocked_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::thread main_thread_;
};

// A headless application handle whose main window has the fake web views.
class FakeBrowserApp : public app::HeadlessApp {
 public:
  FakeBrowserViews views;
  app::BrowserViews* browser_views() override { return with_window ? &views : nullptr; }
  bool with_window = true;
};

}  // namespace trevanto::testing
