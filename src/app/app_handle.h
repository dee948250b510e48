// The application handle through which the headless core reaches windows, events and the opener.
// The platform layer implements it over GTK and WebKit; trevanto-cmd and tests implement it headless.
#pragma once

#include "app/state_registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace trevanto::app {

// Window labels of the app views.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kDetachedMapWindow = "detached-map";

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

 private:
  StateRegistry states_;
};

}  // namespace trevanto::app
