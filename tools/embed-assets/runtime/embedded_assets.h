// The page assets embedded into the executable by tools/embed-assets, stored brotli-compressed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace trevanto::assets {

struct EmbeddedAsset {
  std::string_view path;      // "/index.html", "/assets/index-XXXX.js", ...
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t size;           // compressed size
  std::string_view mime;      // content type by file extension
  std::size_t decoded_size;
};

// The asset stored under `path` (leading "/" included), or nullptr.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

// Every stored asset, sorted by path (generated).
std::span<const EmbeddedAsset> embedded_asset_table();

}  // namespace trevanto::assets
