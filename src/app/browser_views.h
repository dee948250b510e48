// The in-app browser's reach into the main window: its child web views (the tabs and the main page's own
// view), their geometry and their callbacks. The platform implements it over GTK and WebKit; a handle
// without windows has none (AppHandle::browser_views() answers nullptr), and tests use a fake.
//
// Every operation may be called from any thread but the main thread's callbacks run on the main thread;
// the implementation carries the work to the main thread and waits for it. An operation answers nullopt
// on success or the framework's error text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace trevanto::app {

// Label of the main page's own web view among the window's views.
inline constexpr std::string_view kMainView = "main";

// Position and size in logical pixels, relative to the window's content.
struct ViewBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A download's request phase: the handler may replace `destination` and answers whether it proceeds.
struct TabDownloadRequest {
  std::string url;
  std::string destination;  // proposed file-system path; may be empty
};

// A download's end: the file's path when the framework reports one, and whether it completed.
struct TabDownloadFinish {
  std::string url;
  std::optional<std::string> path;
  bool success = false;
};

enum class PageLoadPhase { Started, Finished };

// A tab's callbacks, run on the main thread. New-window requests are always denied by the framework
// after the callback has seen them.
struct TabViewCallbacks {
  std::function<void(PageLoadPhase phase, const std::string& url)> page_load;
  // The page at `url` could not be fetched at all (not for a load the tab stopped or handed to a download).
  // Answers the HTML document the tab shows in its place (empty: the engine's own error text).
  std::function<std::string(const std::string& url, const std::string& error)> load_failed;
  std::function<void(const std::string& title)> title_changed;
  std::function<bool(TabDownloadRequest& request)> download_requested;
  std::function<void(const TabDownloadFinish& finish)> download_finished;
  std::function<void(const std::string& url)> new_window;
};

struct TabViewSpec {
  std::string label;
  std::string url;
  std::string init_script;  // run at the start of every document in the top frame, in the page's world
  ViewBounds bounds;
  TabViewCallbacks callbacks;
};

class BrowserViews {
 public:
  virtual ~BrowserViews() = default;

  // Whether the window "main" exists.
  virtual bool has_main_window() = 0;
  // The window's scale factor; nullopt when it cannot be read.
  virtual std::optional<double> scale_factor() = 0;
  // The window's inner size in physical pixels, or the error text.
  virtual std::variant<std::pair<double, double>, std::string> inner_size() = 0;
  // Runs `work` on the main thread later; never waits.
  virtual void post_to_main(std::function<void()> work) = 0;
  // Main thread only: the allocated size of the box that holds the window's web views, in logical
  // pixels; nullopt when it cannot be had.
  virtual std::optional<std::pair<double, double>> content_box_size() = 0;

  // ---- web views by label: the tabs and kMainView ----
  virtual bool has_view(std::string_view label) = 0;
  // Adds a child web view of the window "main".
  virtual std::optional<std::string> create_view(TabViewSpec spec) = 0;
  virtual std::optional<std::string> show_view(std::string_view label) = 0;
  virtual std::optional<std::string> hide_view(std::string_view label) = 0;
  virtual std::optional<std::string> set_view_bounds(std::string_view label, const ViewBounds& bounds) = 0;
  // With automatic resizing the view fills the window's content; without, it keeps the bounds set last.
  virtual std::optional<std::string> set_auto_resize(std::string_view label, bool on) = 0;
  virtual std::optional<std::string> close_view(std::string_view label) = 0;
  virtual std::optional<std::string> load_url(std::string_view label, const std::string& url) = 0;
  virtual std::optional<std::string> reload(std::string_view label) = 0;
  // Starts the script in the view's page without awaiting a result.
  virtual std::optional<std::string> eval_script(std::string_view label, const std::string& script) = 0;
};

}  // namespace trevanto::app
