// Serving the embedded page: which asset a request path names, its content type, brotli decoding, and the
// content security policy of the page.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::app {

// One stored asset: its path ("/index.html") and its brotli-compressed bytes.
struct StoredAsset {
  std::string_view path;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Finds a stored asset by path (leading "/" included); nullopt when there is none.
using AssetLookup = std::function<std::optional<StoredAsset>(std::string_view path)>;

// The content type for a file name's extension ("text/html", "application/javascript", ...).
std::string_view content_type_for(std::string_view path);

// A served asset: decompressed bytes and content type.
struct ServedAsset {
  std::string path;  // the asset's path as stored
  std::string bytes;
  std::string_view content_type;
};

// The asset for a request path: the query and fragment are dropped, the leading "/" removed, an empty path
// means "index.html", and a path that names no asset falls back to "index.html". Nullopt when not even
// the index page exists or it cannot be decompressed.
std::optional<ServedAsset> serve_asset(std::string_view request_path, const AssetLookup& lookup);

// Brotli decompression; nullopt for corrupt input.
std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size);

// The Content-Security-Policy header value of every page answer.
const std::string& page_content_security_policy();

}  // namespace trevanto::app
