// The in-app browser's web views over GTK and WebKit: the main window's content is a GtkOverlay over an
// empty box (the content box); the main page's view and the tabs lie on it, each placed at its bounds
// (the main page's view fills it while its automatic resizing is on).
// The tabs share one web context of their own (persistent cookies in "browser_profile" in the data
// folder), without the trvn scheme and without the command bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/browser_views.h"
#include "util/json.h"

namespace trevanto::platform {

struct AppView;

class TabViews : public app::BrowserViews {
 public:
  struct Options {
    std::string data_dir;  // the tabs' profile lies in data_dir/"browser_profile"; empty: ephemeral
    std::string proxy;     // "http://127.0.0.1:PORT" (test build only); empty: the system's settings
    bool automation = false;
    std::function<void(std::string)> log;  // the browser debug log
    std::function<void()> on_resized;      // the content box got a new size
  };

  TabViews(AppView& main, Options options);
  ~TabViews() override;
  TabViews(const TabViews&) = delete;
  TabViews& operator=(const TabViews&) = delete;

  // Main thread. Each view's allocation and visibility (the test build's e2e_browser_views).
  Json describe();
  // Main thread. The tab's web view, or nullptr.
  WebKitWebView* tab_view(std::string_view label);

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

  struct Tab;

 private:
  WebKitWebContext* context();
  Tab* find(std::string_view label);
  GtkWidget* widget_of(std::string_view label);
  static gboolean on_child_position(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* rect,
                                    gpointer self);
  static void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);

  AppView& main_;
  Options options_;
  GtkOverlay* overlay_ = nullptr;
  GtkWidget* content_box_ = nullptr;
  WebKitWebContext* context_ = nullptr;   // created with the first tab
  int last_width_ = 0, last_height_ = 0;  // the content box's last allocation
  app::ViewBounds main_bounds_;
  bool main_auto_resize_ = true;
  std::map<std::string, std::unique_ptr<Tab>, std::less<>> tabs_;  // main thread only
};

}  // namespace trevanto::platform
