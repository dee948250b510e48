/*
 * Checks how a request path of the page becomes an answer with a path, a content type and unpacked
 * bytes. The fixture plays the asset store: put packs a text with Brotli into a map, and
 * serve_asset gets lookup as a callback and unpacks what it finds. A path that is not stored falls
 * back to /index.html, so there is no answer when that is missing too or its bytes cannot be
 * decoded. The content type and policy tests need no store.
 */
#include "app/page_serving.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace trevanto::app {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  // The size is first the upper bound for the buffer; the encoder then overwrites it with the real
  // length, to which out is shrunk.
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

class PageServing : public ::testing::Test {
 protected:
  // The transparent std::less<> lets find take the string_view without building a string.
  std::map<std::string, std::vector<unsigned char>, std::less<>> store;
  AssetLookup lookup = [this](std::string_view path) -> std::optional<StoredAsset> {
    auto it = store.find(path);
    if (it == store.end()) return std::nullopt;
    // The answer points into the map's own bytes, so the entry must not be replaced while it is in
    // use.
    return StoredAsset{it->first, it->second.data(), it->second.size()};
  };
  void put(const std::string& path, const std::string& text) { store[path] = compress(text); }
};

TEST_F(PageServing, ResolvesPathsWithIndexFallback) {
  put("/index.html", "<!doctype html><div id=root></div>");
  put("/assets/index-CS1hdldK.js", "console.log(1)");
  put("/app-icon.png", std::string("\x89PNG\r\n", 6));
  // Query and fragment are cut off and a missing leading slash is tolerated. An unknown .css path
  // gets the type of the index that is served, not the one its own ending suggests.
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html?detached=map", "/index.html", "text/html"},
      {"index.html#x", "/index.html", "text/html"},
      {"/assets/index-CS1hdldK.js", "/assets/index-CS1hdldK.js", "application/javascript"},
      {"/app-icon.png", "/app-icon.png", "image/png"},
      {"/does/not/exist.css", "/index.html", "text/html"},
      {"/assets/../index.html", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(c.request, lookup);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
  EXPECT_EQ(serve_asset("/", lookup)->bytes, "<!doctype html><div id=root></div>");
}

TEST_F(PageServing, NoIndexNoAnswer) {
  put("/a.js", "x");
  EXPECT_FALSE(serve_asset("/missing", lookup));
  EXPECT_TRUE(serve_asset("/a.js", lookup));
}

TEST_F(PageServing, CorruptAssetIsNotServed) {
  store["/index.html"] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(serve_asset("/", lookup));
  auto good = compress("hello");
  // Without its last byte the stream has no proper end, and the decoder must refuse it instead of
  // returning the part it could read.
  good.pop_back();  // truncated stream
  EXPECT_FALSE(brotli_decode(good.data(), good.size()));
}

TEST_F(PageServing, DecodesLargeAssets) {
  std::string big;
  // Gives 1,288,890 bytes. The decoder is told only the packed size, so it has to cope with output
  // far larger than its input.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",";
  auto packed = compress(big);
  EXPECT_EQ(brotli_decode(packed.data(), packed.size()), big);
}

TEST(ContentType, ByExtension) {
  // The ending is matched without regard to case.
  EXPECT_EQ(content_type_for("/x/style.CSS"), "text/css");
  EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/a.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/a.json"), "application/json");
  EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
  // The dot belongs to the folder; only one in the last path part starts an ending.
  EXPECT_EQ(content_type_for("/dir.d/noext"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, IsStrict) {
  const std::string& csp = page_content_security_policy();
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  // The semicolon is part of the search, so 'self' must be the only script source.
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::app
