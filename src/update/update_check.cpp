#include "update/update_check.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/paths.h"
#include "update/version.h"
#include "util/error.h"
#include "util/utf8_text.h"

#ifndef TREVANTO_UPDATE_BASE_URL
#define TREVANTO_UPDATE_BASE_URL ""
#endif

namespace trevanto::update {

namespace {

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr const char* kNoServer = "Kein Update-Server eingerichtet.";

std::mutex server_mutex;
std::optional<UpdateServer> chosen_server;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Whether `base` is "https://host[:port]": no path, query, fragment, user information or blanks.
bool is_https_origin(const std::string& base) {
  constexpr std::string_view kScheme = "https://";
  if (base.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(base[i])) != kScheme[i]) return false;
  std::string_view authority = std::string_view(base).substr(kScheme.size());
  for (char c : authority)
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || static_cast<unsigned char>(c) <= ' ')
      return false;
  return true;
}

struct Transfer {
  std::string body;
  bool too_large = false;
  bool final_headers = false;  // the headers of the last (non-redirect) response are complete
  std::string status_line;     // "404 Not Found" of that response
  CURL* curl = nullptr;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    std::size_t blank = line.find(' ');
    std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' '))
      rest.remove_suffix(1);
    t->status_line = std::string(rest);
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200 && !(code >= 300 && code < 400)) t->final_headers = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > kMaxBody) {
    t->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  return n;
}

std::string curl_text(CURLcode code, const char* detail) {
  if (detail && *detail) return detail;
  return curl_easy_strerror(code);
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

UpdateServer built_in_update_server() {
  UpdateServer server;
  server.base_url = without_trailing_slashes(TREVANTO_UPDATE_BASE_URL);
  return server;
}

void set_update_server(UpdateServer server) {
  std::lock_guard lock(server_mutex);
  chosen_server = std::move(server);
}

UpdateServer current_update_server() {
  std::lock_guard lock(server_mutex);
  return chosen_server ? *chosen_server : built_in_update_server();
}

std::string download_page_url(const UpdateServer& server) {
  if (server.base_url.empty()) return {};
  return server.base_url + "/TRVN/";
}

OrderedJson check_for_updates(const UpdateServer& server) {
  if (server.base_url.empty()) fail("Versionsprüfung fehlgeschlagen: {}", kNoServer);
  if (!is_https_origin(server.base_url))
    fail("Versionsprüfung fehlgeschlagen: Ungültige Adresse des Update-Servers: {}", server.base_url);

  init_curl_once();
  CurlPtr curl(curl_easy_init());
  if (!curl) fail("HTTP-Client konnte nicht initialisiert werden: {}", "curl_easy_init");

  const std::string url = server.base_url + "/TRVN/version.txt";
  const std::string agent = fmt::format("{}/{}", app::kProductName, app::kAppVersion);
  Transfer t;
  t.curl = curl.get();
  char detail[CURL_ERROR_SIZE] = {};
  CURLcode setup = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(curl.get(), option, value);
  };
  set(CURLOPT_ERRORBUFFER, detail);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(server.timeout.count()));
  set(CURLOPT_NOSIGNAL, 1L);
  // HTTPS only, also after redirects; certificates and host names verified.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!server.ca_file.empty()) set(CURLOPT_CAINFO, server.ca_file.c_str());
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  if (setup != CURLE_OK) fail("HTTP-Client konnte nicht initialisiert werden: {}", curl_easy_strerror(setup));

  CURLcode result = curl_easy_perform(curl.get());
  long code = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);

  if (result != CURLE_OK && !t.final_headers)
    fail("Versionsprüfung fehlgeschlagen: {}", curl_text(result, detail));
  if (code < 200 || code > 299)
    fail("Versionsserver antwortete mit Fehler: HTTP {}",
         t.status_line.empty() ? std::to_string(code) : t.status_line);
  if (t.too_large) fail("Antwort konnte nicht gelesen werden: {}", "Antwort größer als 64 KiB");
  if (result != CURLE_OK) fail("Antwort konnte nicht gelesen werden: {}", curl_text(result, detail));

  std::string body = util::sanitize_utf8(t.body);
  std::optional<std::string> latest = extract_version_line(body);
  if (!latest) throw Error("Keine gültige Versionsnummer gefunden.");
  ParsedVersion current = parse_version(app::kAppVersion);
  ParsedVersion parsed = parse_version(*latest);

  OrderedJson answer = OrderedJson::object();
  answer["currentVersion"] = app::kAppVersion;
  answer["latestVersion"] = *latest;
  answer["updateAvailable"] = compare_versions(parsed, current) > 0;
  answer["downloadUrl"] = download_page_url(server);
  answer["canAutoInstall"] = false;
  return answer;
}

void open_download_page(const UpdateServer& server, app::AppHandle& app) {
  std::string url = download_page_url(server);
  if (url.empty()) throw Error("Homepage konnte nicht geöffnet werden: Keine Download-Seite eingerichtet.");
  if (auto error = app.open_with_default_app(url)) fail("Homepage konnte nicht geöffnet werden: {}", *error);
}

void register_update_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
  dispatcher.add("check_for_updates", Mode::Async,
                 [](Call&) -> app::Answer { return check_for_updates(current_update_server()); });
  dispatcher.add("download_and_install_update", Mode::Async, [](Call& call) -> app::Answer {
    if (!call.app) throw Error("Homepage konnte nicht geöffnet werden: keine Anwendung");
    open_download_page(current_update_server(), *call.app);
    return Json(nullptr);
  });
}

}  // namespace trevanto::update
