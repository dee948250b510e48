#include "platform/assets.h"

#include <brotli/encode.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/paths.h"

#if TREVANTO_HAVE_ASSETS
#include "embedded_assets.h"
#endif

namespace trevanto::platform {

namespace {

#if !TREVANTO_HAVE_ASSETS
// Built without the page: an index page naming the product, compressed like the real assets.
const std::vector<unsigned char>& fallback_index() {
  static const std::vector<unsigned char> packed = [] {
    std::string page = fmt::format(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>{0}</title></head>"
        "<body><div id=\"root\">{0} {1}</div></body></html>",
        app::kProductName, app::kAppVersion);
    size_t size = BrotliEncoderMaxCompressedSize(page.size());
    std::vector<unsigned char> out(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                          reinterpret_cast<const uint8_t*>(page.data()), &size, out.data());
    out.resize(size);
    return out;
  }();
  return packed;
}
#endif

}  // namespace

app::AssetLookup embedded_asset_lookup() {
#if TREVANTO_HAVE_ASSETS
  return [](std::string_view path) -> std::optional<app::StoredAsset> {
    const auto* asset = assets::find_embedded_asset(path);
    if (!asset) return std::nullopt;
    return app::StoredAsset{asset->path, asset->data, asset->size};
  };
#else
  return [](std::string_view path) -> std::optional<app::StoredAsset> {
    if (path != "/index.html") return std::nullopt;
    const auto& packed = fallback_index();
    return app::StoredAsset{"/index.html", packed.data(), packed.size()};
  };
#endif
}

bool page_is_embedded() { return TREVANTO_HAVE_ASSETS; }

}  // namespace trevanto::platform
