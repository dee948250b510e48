#include "app/answer_stash.h"

#include <fmt/format.h>

#include <random>

namespace trevanto::app {

std::string AnswerStash::put(std::string text, Clock::time_point now) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex_);
  drop_expired(now);
  std::string id = fmt::format("{:x}-{:016x}", ++counter_, random());
  entries_[id] = Entry{std::make_unique<std::string>(std::move(text)), now + kLifetime};
  return id;
}

std::unique_ptr<std::string> AnswerStash::take(const std::string& id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  auto text = std::move(it->second.text);
  entries_.erase(it);
  return text;
}

std::size_t AnswerStash::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void AnswerStash::drop_expired(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expires <= now)
      it = entries_.erase(it);
    else
      ++it;
  }
}

}  // namespace trevanto::app
