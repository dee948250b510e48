#include "app/page_serving.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace trevanto::app {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kContentTypes = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "application/javascript"},
    {"mjs", "application/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
}};

std::string_view ascii_lower_ext(std::string_view ext, std::array<char, 8>& buffer) {
  if (ext.size() > buffer.size()) return {};
  for (size_t i = 0; i < ext.size(); ++i) {
    char c = ext[i];
    buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {buffer.data(), ext.size()};
}

std::optional<ServedAsset> decode(const StoredAsset& asset) {
  auto bytes = brotli_decode(asset.data, asset.size);
  if (!bytes) return std::nullopt;
  return ServedAsset{std::string(asset.path), std::move(*bytes), content_type_for(asset.path)};
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::array<char, 8> buffer{};
  std::string_view ext = ascii_lower_ext(name.substr(dot + 1), buffer);
  for (const auto& [known, type] : kContentTypes)
    if (known == ext) return type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(std::string_view request_path, const AssetLookup& lookup) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string key = "/" + std::string(path.empty() ? "index.html" : path);
  if (auto asset = lookup(key)) return decode(*asset);
  if (auto index = lookup("/index.html")) return decode(*index);
  return std::nullopt;
}

std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  std::array<uint8_t, 65536> chunk;
  const uint8_t* next_in = data;
  size_t avail_in = size;
  for (;;) {
    uint8_t* next_out = chunk.data();
    size_t avail_out = chunk.size();
    auto result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or input ended before the stream did
  }
}

const std::string& page_content_security_policy() {
  static const std::string policy =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: https://tile.openstreetmap.org https://*.tile.openstreetmap.org "
      "https://*.tile.opentopomap.org https://server.arcgisonline.com "
      "https://*.tile-cyclosm.openstreetmap.fr http://127.0.0.1:*; "
      "font-src 'self' data:; "
      "connect-src 'self'; "
      "object-src 'none'; "
      "base-uri 'none'; "
      "form-action 'none'; "
      "frame-ancestors 'none'";
  return policy;
}

}  // namespace trevanto::app
