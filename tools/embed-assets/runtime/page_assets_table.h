// The table of embedded page assets that tools/embed-assets generates (internal to page_assets.cpp).
#pragma once

#include <cstddef>
#include <span>

namespace trevanto::assets::generated {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-….js"
  const char* mime;
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t compressed_size;
  std::size_t size;  // decoded size
};

std::span<const EmbeddedAsset> table_entries();

}  // namespace trevanto::assets::generated
