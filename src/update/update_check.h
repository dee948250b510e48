// The update check: asks the maker's update server for the newest version and opens its download page.
// Nothing is downloaded or installed on this platform.
#pragma once

#include <chrono>
#include <string>

#include "util/json.h"

namespace trevanto::app {
class AppHandle;
class Dispatcher;
}  // namespace trevanto::app

namespace trevanto::update {

struct UpdateServer {
  std::string base_url;                     // an origin, "https://host[:port]"; empty: no server configured
  std::string ca_file;                      // PEM file of trusted certificates; empty: the system's
  std::chrono::milliseconds timeout{6000};  // the whole request
};

// The server of the build option TREVANTO_UPDATE_BASE_URL.
UpdateServer built_in_update_server();

// The server the commands use (the built-in one until set).
void set_update_server(UpdateServer server);
UpdateServer current_update_server();

// "{base}/TRVN/", or empty without a server.
std::string download_page_url(const UpdateServer& server);

// Fetches "{base}/TRVN/version.txt" and compares it with the built-in version: the UpdateCheckResult, or
// trevanto::Error with the German text.
OrderedJson check_for_updates(const UpdateServer& server);

// Opens the download page with the desktop's default browser; throws trevanto::Error on failure.
void open_download_page(const UpdateServer& server, app::AppHandle& app);

void register_update_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::update
