#include "app/answer_stash.h"

#include <gtest/gtest.h>

namespace trevanto::app {
namespace {

TEST(AnswerStash, TakesEachAnswerOnce) {
  AnswerStash stash;
  auto id = stash.put("[1,2,3]");
  auto text = stash.take(id);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "[1,2,3]");
  EXPECT_EQ(stash.take(id), nullptr);
  EXPECT_EQ(stash.take("unknown"), nullptr);
}

TEST(AnswerStash, IdsDifferAndExpiredAnswersAreDropped) {
  AnswerStash stash;
  auto now = AnswerStash::Clock::now();
  auto first = stash.put("a", now);
  auto second = stash.put("b", now + std::chrono::seconds(100));
  EXPECT_NE(first, second);
  EXPECT_EQ(stash.take(first, now + AnswerStash::kLifetime), nullptr);
  EXPECT_EQ(stash.size(), 1u);
  ASSERT_NE(stash.take(second, now + AnswerStash::kLifetime), nullptr);
  EXPECT_EQ(stash.size(), 0u);
}

}  // namespace
}  // namespace trevanto::app
