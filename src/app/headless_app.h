// An application handle without windows: events go to a sink, the opener only records its requests.
// Used by trevanto-cmd and by tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.h"

namespace trevanto::app {

class HeadlessApp : public AppHandle {
 public:
  using EventSink =
      std::function<void(std::string_view target, std::string_view event, const std::string& payload)>;

  explicit HeadlessApp(EventSink sink = {}) : sink_(std::move(sink)) {}

  void emit(std::string_view target, std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(target, event, payload_json);
    events_.push_back({std::string(target), std::string(event), std::move(payload_json)});
  }
  bool has_window(std::string_view) override { return false; }
  std::optional<std::string> open_with_default_app(const std::string& path) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(path);
    return std::nullopt;
  }
  std::optional<std::string> reveal_in_file_manager(const std::string& path) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(path);
    return std::nullopt;
  }

  struct Event {
    std::string target, name, payload;
  };
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  EventSink sink_;
  std::vector<Event> events_;
  std::vector<std::string> opened_, revealed_;
};

}  // namespace trevanto::app
