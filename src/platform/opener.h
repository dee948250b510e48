// Opening addresses and files with the desktop's default application (GIO, never a shell), and revealing a
// file in the file manager.
#pragma once

#include <optional>
#include <string>

namespace trevanto::platform {

// Whether the opener accepts this address: http, https, mailto and tel only.
bool allowed_url(const std::string& url);

// Each returns the error text, or nullopt on success. Main thread.
std::optional<std::string> open_url(const std::string& url);
std::optional<std::string> open_path(const std::string& path);  // an existing local file or folder
// An address of an accepted scheme, a file:// address, or a local path.
std::optional<std::string> open_path_or_url(const std::string& path_or_url);
std::optional<std::string> reveal_item(const std::string& path);

}  // namespace trevanto::platform
