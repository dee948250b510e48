// Taking the parts of a stashed answer as the page does, for the tests.
#pragma once

#include <string>
#include <string_view>

#include "app/answer_stash.h"
#include "util/json.h"

namespace trevanto::testing {

// The part, once it is written (none as AnswerStash::take gives none).
std::optional<app::AnswerPart> take_waiting(
    app::AnswerStash& stash, const std::string& id, std::string_view owner,
    app::AnswerStash::Clock::time_point now = app::AnswerStash::Clock::now());

// What the page makes of the parts: the array parts' lists joined, or the text parts joined and parsed.
// Throws std::runtime_error when a part is missing.
Json page_view(const app::StashedAnswer& stashed, app::AnswerStash& stash, std::string_view owner);

}  // namespace trevanto::testing
