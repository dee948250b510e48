#include "support/answer_parts.h"

#include <future>
#include <stdexcept>

#include "support/cache_list_reader.h"

namespace trevanto::testing {

std::optional<app::AnswerPart> take_waiting(app::AnswerStash& stash, const std::string& id,
                                            std::string_view owner, app::AnswerStash::Clock::time_point now) {
  auto promise = std::make_shared<std::promise<std::optional<app::AnswerPart>>>();
  auto future = promise->get_future();
  stash.take(
      id, owner, [promise](std::optional<app::AnswerPart> part) { promise->set_value(std::move(part)); },
      now);
  return future.get();
}

void CollectedList::put(std::size_t index, std::string part) noexcept {
  std::lock_guard lock(mutex_);
  if (closed_ || index >= parts_.size() || parts_[index]) {
    fault_ = true;
    return;
  }
  parts_[index] = std::move(part);
}

void CollectedList::close() noexcept {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::vector<std::string> CollectedList::parts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& part : parts_) {
    if (fault_ || !part) throw std::runtime_error("a part put twice, out of range or never");
    out.push_back(*part);
  }
  return out;
}

Json page_view(const app::StashedAnswer& stashed, app::AnswerStash& stash, std::string_view owner) {
  std::string joined;
  Json list = Json::array();
  for (const auto& id : stashed.ids) {
    auto part = take_waiting(stash, id, owner);
    if (!part) throw std::runtime_error("part missing");
    if (!stashed.list) {
      joined += part->bytes();
      continue;
    }
    Json items = part->columns ? Json::parse(read_cache_list_columns(part->bytes()).dump())
                               : Json::parse(part->bytes());
    for (auto& item : items) list.push_back(std::move(item));
  }
  return stashed.list ? list : Json::parse(joined);
}

}  // namespace trevanto::testing
