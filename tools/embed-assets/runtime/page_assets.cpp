#include "page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

#include "embedded_assets.h"

namespace trevanto::assets {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
  auto table = embedded_asset_table();
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

std::optional<Asset> find_asset(std::string_view path) {
  const EmbeddedAsset* entry = find_embedded_asset(path);
  if (!entry) return std::nullopt;
  Asset asset{std::string(entry->decoded_size, '\0'), std::string(entry->mime)};
  if (entry->decoded_size == 0) return asset;
  size_t decoded = entry->decoded_size;
  auto status = BrotliDecoderDecompress(entry->size, entry->data, &decoded,
                                        reinterpret_cast<uint8_t*>(asset.content.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->decoded_size)
    throw std::runtime_error("embedded asset does not decode: " + std::string(path));
  return asset;
}

std::vector<std::string> asset_paths() {
  std::vector<std::string> paths;
  for (const auto& entry : embedded_asset_table()) paths.emplace_back(entry.path);
  return paths;
}

}  // namespace trevanto::assets
