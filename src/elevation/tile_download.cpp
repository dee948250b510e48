#include "elevation/tile_download.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "app/paths.h"
#include "util/error.h"

namespace trevanto::elevation {

namespace {

std::once_flag curl_once;
CURLcode curl_init_result = CURLE_OK;

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::string elevation_user_agent() { return fmt::format("{}/{}", app::kProductName, app::kAppVersion); }

std::string tile_address(const std::string& base, TileKey key) {
  return fmt::format("{}/{}/{}.hgt.gz", base, tile_folder_name(key), tile_name(key));
}

struct TileHttpClient::Impl {
  CURL* curl = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string* body = nullptr;
  bool too_large = false;

  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    std::size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) return bytes;  // an error page is not kept
    if (self->body->size() + bytes > kMaxTileBody) {
      self->too_large = true;
      return 0;
    }
    self->body->append(data, bytes);
    return bytes;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Impl*>(user);
    return self->cancel && self->cancel->load() ? 1 : 0;
  }
};

TileHttpClient::TileHttpClient(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel,
                               std::chrono::milliseconds connect_timeout)
    : impl_(std::make_unique<Impl>()) {
  std::call_once(curl_once, [] { curl_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_init_result != CURLE_OK)
    fail("HTTP-Client konnte nicht erstellt werden: {}", curl_easy_strerror(curl_init_result));
  impl_->curl = curl_easy_init();
  if (!impl_->curl) fail("HTTP-Client konnte nicht erstellt werden: {}", "libcurl-Sitzung nicht verfügbar");
  impl_->cancel = cancel;
  CURL* curl = impl_->curl;
  std::string agent = elevation_user_agent();
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(connect_timeout, timeout).count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, impl_.get());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, impl_.get());
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

TileHttpClient::~TileHttpClient() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

TileHttpClient::Response TileHttpClient::get(const std::string& address) {
  Response response;
  if (impl_->cancel && impl_->cancel->load()) {
    response.error = "Download abgebrochen";
    return response;
  }
  impl_->body = &response.body;
  impl_->too_large = false;
  impl_->error_buffer[0] = '\0';
  curl_easy_setopt(impl_->curl, CURLOPT_URL, address.c_str());
  CURLcode rc = curl_easy_perform(impl_->curl);
  impl_->body = nullptr;
  curl_easy_getinfo(impl_->curl, CURLINFO_RESPONSE_CODE, &response.status);
  if (rc == CURLE_OK) {
    response.sent = true;
    response.body_ok = true;
    return response;
  }
  if (impl_->too_large)
    response.error = fmt::format("Antwort größer als {} MiB", kMaxTileBody / (1024 * 1024));
  else if (rc == CURLE_ABORTED_BY_CALLBACK)
    response.error = "Download abgebrochen";
  else
    response.error = impl_->error_buffer[0] ? impl_->error_buffer : curl_easy_strerror(rc);
  // A final status was received when it is a success or an error status; a redirect that could not be
  // followed, or no status at all, means the request itself failed.
  response.sent = is_success(response.status) || response.status >= 400;
  response.body.clear();
  return response;
}

TileFetch fetch_tile_over_http(TileHttpClient& client, const std::filesystem::path& dir,
                               const std::string& name, const std::string& address) {
  TileHttpClient::Response response = client.get(address);
  if (!response.sent) {
    const bool cancelled = response.error == "Download abgebrochen";
    return {TileFetch::Kind::Failed, fmt::format("Download-Fehler für Kachel {}: {}", name, response.error),
            !cancelled};
  }
  if (response.status == 404) return {TileFetch::Kind::NotAvailable, {}};
  if (!is_success(response.status))
    return {TileFetch::Kind::Failed,
            fmt::format("Kachel {} konnte nicht geladen werden (HTTP {})", name, response.status)};
  if (!response.body_ok)
    return {TileFetch::Kind::Failed,
            fmt::format("Kachel {} konnte nicht gelesen werden: {}", name, response.error)};
  std::optional<std::string> error;
  try {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size());
    error = store_dem_tile(dir, name, bytes);
  } catch (const std::exception& e) {
    return {TileFetch::Kind::Failed, fmt::format("Kachel-Verarbeitung abgebrochen: {}", e.what())};
  }
  if (error) return {TileFetch::Kind::Failed, std::move(*error)};
  return {TileFetch::Kind::Stored, {}};
}

TileFetch download_dem_tile(TileHttpClient& client, const DemSources& sources,
                            const std::filesystem::path& dir, TileKey key) {
  std::string name = tile_name(key);
  TileFetch first = fetch_tile_over_http(client, dir, name,
                                         tile_address(sources.source_1 + std::string(kSource1Path), key));
  if (first.kind == TileFetch::Kind::Stored) return first;
  TileFetch second = fetch_tile_over_http(client, dir, name,
                                          tile_address(sources.source_2 + std::string(kSource2Path), key));
  second.unreachable = second.unreachable && first.unreachable;
  return second;
}

}  // namespace trevanto::elevation
