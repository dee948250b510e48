// Decoded access to the embedded page assets.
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

// The decoded asset stored under exactly this path ("/index.html"); nullopt when none is. Throws
// std::runtime_error when the stored bytes do not decode.
std::optional<Asset> find_asset(std::string_view path);

// Every stored path, sorted.
std::vector<std::string> asset_paths();

}  // namespace trevanto::assets
