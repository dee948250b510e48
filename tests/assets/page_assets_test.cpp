// The embedded page assets: lookup, index fallback, content types, decoding.
#ifdef TREVANTO_HAVE_ASSETS
#include "page_assets.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace trevanto::assets {
namespace {

TEST(PageAssets, IndexPageIsStored) {
  auto index = find_asset("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  EXPECT_NE(index->content.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(find_asset("index.html")->content, index->content);
}

TEST(PageAssets, FallbackServesTheIndexPage) {
  const std::string index = find_asset("index.html")->content;
  for (const char* request : {"", "/", "index.html?detached=map", "/index.html?detached=map#x",
                              "/no/such/asset.js", "/assets/", "../etc/passwd"}) {
    SCOPED_TRACE(request);
    auto served = serve_asset(request);
    EXPECT_EQ(served.content, index);
    EXPECT_EQ(served.mime, "text/html; charset=utf-8");
  }
}

TEST(PageAssets, EveryAssetDecodesWithTheTypeOfItsExtension) {
  auto paths = asset_paths();
  ASSERT_FALSE(paths.empty());
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto asset = find_asset(path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(serve_asset(path).content, asset->content);
    const std::pair<std::string_view, std::string_view> types[] = {
        {".js", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".html", "text/html; charset=utf-8"}, {".png", "image/png"}, {".svg", "image/svg+xml"}};
    for (const auto& [ext, mime] : types) {
      if (path.ends_with(ext)) {
        EXPECT_EQ(asset->mime, mime);
      }
    }
    if (path.ends_with(".png")) {
      EXPECT_EQ(asset->content.substr(1, 3), "PNG");
    }
  }
}

TEST(PageAssets, UnknownPathIsNotFoundByExactLookup) {
  EXPECT_FALSE(find_asset("/no/such/file.css").has_value());
  EXPECT_FALSE(find_asset("").has_value());
}

}  // namespace
}  // namespace trevanto::assets
#endif
