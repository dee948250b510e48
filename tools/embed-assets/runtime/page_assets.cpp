#include "page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

#include "page_assets_table.h"

namespace trevanto::assets {
namespace {

using generated::EmbeddedAsset;

const EmbeddedAsset* lookup(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  for (const auto& entry : generated::table_entries()) {
    std::string_view stored = entry.path;
    if (!stored.empty() && stored.front() == '/') stored.remove_prefix(1);
    if (stored == path) return &entry;
  }
  return nullptr;
}

Asset decode(const EmbeddedAsset& entry) {
  Asset asset{std::string(entry.size, '\0'), entry.mime};
  size_t decoded = entry.size;
  if (entry.size > 0) {
    auto status = BrotliDecoderDecompress(entry.compressed_size, entry.data, &decoded,
                                          reinterpret_cast<uint8_t*>(asset.content.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
      throw std::runtime_error(std::string("embedded asset is damaged: ") + entry.path);
  }
  return asset;
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
  const EmbeddedAsset* entry = lookup(path);
  if (!entry) return std::nullopt;
  return decode(*entry);
}

Asset serve_asset(std::string_view request_path) {
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  if (request_path.empty()) request_path = "index.html";
  if (auto asset = find_asset(request_path)) return *asset;
  if (auto index = find_asset("index.html")) return *index;
  return Asset{"<!doctype html><title>Trevanto</title>", "text/html; charset=utf-8"};
}

std::vector<std::string> asset_paths() {
  std::vector<std::string> paths;
  for (const auto& entry : generated::table_entries())
    if (entry.path[0] != '\0') paths.emplace_back(entry.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace trevanto::assets
