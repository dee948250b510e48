#include "support/https_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace trevanto::testing {

namespace {

std::filesystem::path tls_dir() { return std::filesystem::path(TREVANTO_FIXTURES) / "tls"; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string HttpsRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key == lower(name)) return value;
  return {};
}

std::filesystem::path HttpsFixture::ca_file() { return tls_dir() / "ca.pem"; }

HttpsFixture::HttpsFixture(Handler handler, const std::string& cert) : handler_(std::move(handler)) {
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer must not end the test process
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
  ctx_ = ctx;
  std::string cert_path = (tls_dir() / (cert + ".pem")).string();
  std::string key_path = (tls_dir() / (cert + ".key")).string();
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("cannot load " + cert_path);

  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpsFixture::~HttpsFixture() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<HttpsRequest> HttpsFixture::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsFixture::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    close(fd);
  }
}

void HttpsFixture::handle(int fd) {
  auto wait_for_stop = [this] {
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {  // e.g. the client refused the certificate
    SSL_free(ssl);
    return;
  }
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    head.append(buffer, n);
  }
  HttpsRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  std::size_t a = first.find(' '), b = first.rfind(' ');
  if (a != std::string::npos && b > a) {
    request.method = first.substr(0, a);
    request.path = first.substr(a + 1, b - a - 1);
  }
  for (std::size_t pos = line_end + 2; pos < head.size();) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(lower(line.substr(0, colon)), value);
    }
    pos = end + 2;
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  HttpsResponse response = handler_(request);
  if (response.silent) {
    wait_for_stop();
  } else {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [key, value] : response.headers) out += key + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.stall_body ? response.body.substr(0, response.partial_body) : response.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      int n = SSL_write(ssl, out.data() + sent,
                        static_cast<int>(std::min<std::size_t>(out.size() - sent, 16384)));
      if (n <= 0) break;
      sent += n;
    }
    if (response.stall_body) wait_for_stop();
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace trevanto::testing
