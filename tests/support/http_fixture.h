// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, with stalls, short bodies and
// redirects, and a record of every request (path and User-Agent).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevanto::testing {

class HttpFixture {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::string location;                // a Location header when not empty
    bool stall = false;                  // accept the request, then answer nothing until the server stops
    std::size_t short_by = 0;            // announce the full length, send this many bytes less, then close
    std::chrono::milliseconds delay{0};  // wait before answering
  };
  struct Request {
    std::string path;
    std::string user_agent;
  };

  HttpFixture();
  ~HttpFixture();
  HttpFixture(const HttpFixture&) = delete;
  HttpFixture& operator=(const HttpFixture&) = delete;

  // "http://127.0.0.1:PORT".
  std::string base() const;
  // Paths without a route answer 404.
  void route(const std::string& path, Response response);
  std::vector<Request> requests() const;
  std::vector<std::string> paths() const;

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::string, Response> routes_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace trevanto::testing
