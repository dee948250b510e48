// Large command answers kept for the page to fetch through the trvn scheme instead of the script-message
// reply, which copies and converts every byte of its string value on the way to the web process.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trevanto::app {

class AnswerStash {
 public:
  using Clock = std::chrono::steady_clock;

  // Answers of at least this many bytes go through the stash.
  static constexpr std::size_t kThreshold = 256 * 1024;
  // An answer not fetched within this time is dropped (the page that asked for it is gone).
  static constexpr std::chrono::seconds kLifetime{120};

  // Keeps the text and returns the id under which it can be taken once.
  std::string put(std::string text, Clock::time_point now = Clock::now());

  // The text kept under `id`, removed from the stash; none when unknown, taken or expired.
  std::unique_ptr<std::string> take(const std::string& id, Clock::time_point now = Clock::now());

  std::size_t size() const;

 private:
  struct Entry {
    std::unique_ptr<std::string> text;
    Clock::time_point expires;
  };
  void drop_expired(Clock::time_point now);

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t counter_ = 0;
};

}  // namespace trevanto::app
