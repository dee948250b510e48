// The embedded page assets: lookup, content types, decoding.
#ifdef TREVANTO_HAVE_ASSETS
#include "page_assets.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "embedded_assets.h"

namespace trevanto::assets {
namespace {

TEST(PageAssets, IndexPageIsStored) {
  auto index = find_asset("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  // Finding markup in the content shows that find_asset returns decoded text and not the stored
  // form.
  EXPECT_NE(index->content.find("id=\"root\""), std::string::npos);
}

// The table lookup changes nothing in the path: a missing slash, a query part, other letter case
// or a bare "/" all miss. Callers have to normalise a request path first.
TEST(PageAssets, LookupIsByExactStoredPath) {
  ASSERT_NE(find_embedded_asset("/index.html"), nullptr);
  for (const char* path : {"", "/", "index.html", "/index.html?detached=map", "/INDEX.HTML", "/no/such.js"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(find_embedded_asset(path), nullptr);
  }
}

// Walks the complete path list, so a newly embedded asset is covered without a change here. The
// decoded length must match the size recorded in the table, and an extension missing from the list
// below gets no type check.
TEST(PageAssets, EveryAssetDecodesWithTheTypeOfItsExtension) {
  auto paths = asset_paths();
  ASSERT_FALSE(paths.empty());
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto asset = find_asset(path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->content.size(), find_embedded_asset(path)->decoded_size);
    const std::pair<std::string_view, std::string_view> types[] = {{".js", "text/javascript; charset=utf-8"},
                                                                   {".css", "text/css; charset=utf-8"},
                                                                   {".html", "text/html; charset=utf-8"},
                                                                   {".png", "image/png"},
                                                                   {".svg", "image/svg+xml"}};
    for (const auto& [ext, mime] : types) {
      if (path.ends_with(ext)) {
        EXPECT_EQ(asset->mime, mime);
      }
    }
    if (path.ends_with(".png")) {
      // A PNG file starts with one non-text byte followed by the letters "PNG", hence the offset
      // of 1.
      EXPECT_EQ(asset->content.substr(1, 3), "PNG");
    }
  }
}

}  // namespace
}  // namespace trevanto::assets
#endif
