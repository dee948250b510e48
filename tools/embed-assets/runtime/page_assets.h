// Page assets embedded into the executable (brotli-compressed at build time, decoded when served).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::assets {

struct Asset {
  std::string content;
  std::string mime;
};

// The asset stored under exactly this path ("/index.html" or "index.html"); nullopt when none is.
std::optional<Asset> find_asset(std::string_view path);

// What the page scheme serves for a request path: the query and fragment are ignored, the leading "/"
// removed, an empty path means "index.html", and a path that names no asset is answered with the index page.
Asset serve_asset(std::string_view request_path);

// Every stored path, sorted.
std::vector<std::string> asset_paths();

}  // namespace trevanto::assets
