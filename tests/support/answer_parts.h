// Taking the parts of a stashed answer as the page does, for the tests.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/answer_stash.h"
#include "util/json.h"

namespace trevanto::testing {

// The part, once it is written (none as AnswerStash::take gives none).
std::optional<app::AnswerPart> take_waiting(
    app::AnswerStash& stash, const std::string& id, std::string_view owner,
    app::AnswerStash::Clock::time_point now = app::AnswerStash::Clock::now());

// A list's parts as a command puts them (app::Reply::open_list), for the tests.
class CollectedList : public app::ListSink {
 public:
  explicit CollectedList(std::size_t count) : parts_(count) {}
  void put(std::size_t index, std::string part) noexcept override;
  void close() noexcept override;
  // The parts; throws std::runtime_error when one was put twice, out of range or never.
  std::vector<std::string> parts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<std::string>> parts_;
  bool fault_ = false;
  bool closed_ = false;
};

// What the page makes of the parts: the array parts' lists joined, or the text parts joined and parsed.
// Throws std::runtime_error when a part is missing.
Json page_view(const app::StashedAnswer& stashed, app::AnswerStash& stash, std::string_view owner);

}  // namespace trevanto::testing
