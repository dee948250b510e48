// A loopback HTTPS server for tests: 127.0.0.1 on a free port, the test certificates of
// tests/fixtures/tls, one request per connection answered by a handler the test gives.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevanto::testing {

struct HttpsRequest {
  std::string method, path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string header(const std::string& name) const;
};

struct HttpsResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Never answer (after the TLS handshake and the request).
  bool silent = false;
  // Send the headers (with the full Content-Length) and the first `partial_body` bytes, then stall.
  bool stall_body = false;
  std::size_t partial_body = 0;
};

class HttpsFixture {
 public:
  using Handler = std::function<HttpsResponse(const HttpsRequest&)>;

  // `cert` names a pair in tests/fixtures/tls: "server" (signed by ca.pem) or "untrusted" (self-signed).
  explicit HttpsFixture(Handler handler, const std::string& cert = "server");
  ~HttpsFixture();
  HttpsFixture(const HttpsFixture&) = delete;
  HttpsFixture& operator=(const HttpsFixture&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::vector<HttpsRequest> requests() const;

  // The CA that signed the "server" certificate.
  static std::filesystem::path ca_file();

 private:
  void serve();
  void handle(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<HttpsRequest> requests_;
  std::thread thread_;
};

}  // namespace trevanto::testing
