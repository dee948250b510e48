// The application handle through which the headless core reaches windows, events and the opener.
// The platform layer implements it over GTK and WebKit; trevanto-cmd and tests implement it headless.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/browser_views.h"
#include "app/state_registry.h"

namespace trevanto::app {

// Window labels of the app views.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kDetachedMapWindow = "detached-map";

// A top-level window with an app view, created at run time (the detached map).
struct AppWindowSpec {
  std::string label;
  std::string page;  // "index.html?detached=map"
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::function<void()> on_destroyed;  // called once when the window is gone
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  StateRegistry& states() { return states_; }

  // Sends a named event with a JSON payload (given as JSON text) to the app view `target`
  // ("main" or "detached-map"), or to every app view when `target` is empty. Safe from any thread.
  virtual void emit(std::string_view target, std::string_view event, std::string payload_json) = 0;

  // Whether a web-view window with this label exists.
  virtual bool has_window(std::string_view label) = 0;

  // Opens a URL or file with the desktop's default application; returns the error text on failure.
  virtual std::optional<std::string> open_with_default_app(const std::string& path_or_url) = 0;

  // Shows a file in the file manager; returns the error text on failure.
  virtual std::optional<std::string> reveal_in_file_manager(const std::string& path) = 0;

  // ---- app windows by label; safe from any thread. Requests that only change a window ignore failures.
  // Creates the window; returns the error text on failure (a handle without windows always fails).
  virtual std::optional<std::string> create_window(AppWindowSpec /*spec*/) {
    return "Fenster sind ohne Anzeige nicht verfügbar.";
  }
  virtual void set_window_title(std::string_view /*label*/, const std::string& /*title*/) {}
  // Shows the window, leaves the minimized state and gives it the focus.
  virtual void bring_window_forward(std::string_view /*label*/) {}
  // Asks the window to close (it goes through its normal close and destroy handling).
  virtual void close_window(std::string_view /*label*/) {}

  // The web views of the window "main" for the in-app browser; nullptr without windows.
  virtual BrowserViews* browser_views() { return nullptr; }

 private:
  StateRegistry states_;
};

}  // namespace trevanto::app
