#include "app/answer_stash.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/answer_parts.h"
#include "util/json.h"

namespace trevanto::app {
namespace {

using testing::page_view;

std::optional<AnswerPart> take(AnswerStash& stash, const std::string& id, std::string_view owner,
                               AnswerStash::Clock::time_point now = AnswerStash::Clock::now()) {
  return testing::take_waiting(stash, id, owner, now);
}

TEST(AnswerStash, EachPartIsTakenOnceAndOnlyByItsView) {
  AnswerStash stash;
  auto stashed = stash.put("[1,2,3]", "main");
  ASSERT_EQ(stashed.ids.size(), 1u);
  EXPECT_TRUE(stashed.list);
  const auto& id = stashed.ids[0];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // Another view gets nothing and takes nothing away.
  EXPECT_EQ(take(stash, id, "detached-map"), std::nullopt);
  auto part = take(stash, id, "main");
  ASSERT_TRUE(part);
  EXPECT_FALSE(part->columns);
  EXPECT_EQ(part->bytes(), "[1,2,3]");
  EXPECT_EQ(take(stash, id, "main"), std::nullopt);
  EXPECT_EQ(take(stash, "unknown", "main"), std::nullopt);
  EXPECT_EQ(stash.size(), 0u);
}

TEST(AnswerStash, IdsDifferAndExpiredAnswersAreDropped) {
  AnswerStash stash;
  auto now = AnswerStash::Clock::now();
  auto first = stash.put("\"a\"", "main", now).ids.at(0);
  auto second = stash.put("\"b\"", "main", now + std::chrono::seconds(100)).ids.at(0);
  EXPECT_NE(first, second);
  EXPECT_EQ(take(stash, first, "main", now + AnswerStash::kLifetime), std::nullopt);
  EXPECT_EQ(stash.size(), 1u);
  ASSERT_TRUE(take(stash, second, "main", now + AnswerStash::kLifetime));
  EXPECT_EQ(stash.size(), 0u);
}

TEST(AnswerStash, TheSweepDropsAnswersNobodyFetched) {
  AnswerStash stash;
  auto now = AnswerStash::Clock::now();
  stash.put("[1,2,3,4]", "main", now, 2);
  auto later = stash.put("\"abcdef\"", "main", now + std::chrono::seconds(60), 3);
  stash.sweep(now + AnswerStash::kLifetime - std::chrono::seconds(1));
  EXPECT_EQ(stash.size(), 5u);
  stash.sweep(now + AnswerStash::kLifetime);
  EXPECT_EQ(stash.size(), 3u);
  // A piece of a text answer holds only its own bytes.
  auto piece = take(stash, later.ids.at(1), "main", now + std::chrono::seconds(61));
  ASSERT_TRUE(piece);
  EXPECT_EQ(*piece->text, "cde");
}

TEST(AnswerStash, AClosedViewsAnswersAreDropped) {
  AnswerStash stash;
  stash.put("[1,2,3,4]", "detached-map", AnswerStash::Clock::now(), 2);
  auto kept = stash.put("[5]", "main");
  EXPECT_EQ(stash.size(), 3u);
  stash.drop_owner("detached-map");
  EXPECT_EQ(stash.size(), 1u);
  EXPECT_TRUE(take(stash, kept.ids.at(0), "main"));
}

TEST(AnswerStash, PartsGiveThePageTheWholeAnswer) {
  // Elements whose strings hold brackets, commas, quotes and backslashes; multi-byte characters.
  const std::string tricky_array =
      R"( [ {"name":"a],[{\"x\":1},","n":1}, "\\", "\\\"],", [1,[2,{"k":"}"}]], null, true, 1.5e3,)"
      R"( "Zürich – „Süd“ 🐻", {"a":[],"b":{}} ] )";
  const std::string object = R"({"list":[1,2,3],"text":"Grüße aus Köln – 🐻🐻🐻","x":{"y":"]"}})";
  struct Case {
    const char* what;
    std::string text;
    bool array;
  };
  const Case cases[] = {
      {"array", tricky_array, true},
      {"object", object, false},
      {"string", R"("ä€🐻ä€🐻ä€🐻")", false},
      {"unterminated string in an array", R"(["abc,"def"])", false},
      {"text after the array", R"([1,2] [3])", false},
  };
  for (const auto& c : cases) {
    for (std::size_t part_size : {1, 2, 3, 7, 1000}) {
      SCOPED_TRACE(fmt::format("{}, parts of {}", c.what, part_size));
      AnswerCuts cuts = cut_answer(c.text, part_size);
      EXPECT_EQ(cuts.array, c.array);
      ASSERT_FALSE(cuts.ranges.empty());
      if (!cuts.array) {
        // Consecutive, cut between characters, joined giving the text byte for byte.
        std::string joined;
        for (const auto& [offset, size] : cuts.ranges) {
          EXPECT_EQ(offset, joined.size());
          if (offset < c.text.size()) {
            EXPECT_NE(static_cast<unsigned char>(c.text[offset]) & 0xC0, 0x80);
          }
          joined += c.text.substr(offset, size);
        }
        EXPECT_EQ(joined, c.text);
      }
      if (c.text.starts_with("[\"abc") || c.text.starts_with("[1,2] ")) continue;  // no JSON
      AnswerStash stash;
      auto stashed = stash.put(c.text, "main", AnswerStash::Clock::now(), part_size);
      EXPECT_EQ(stashed.ids.size(), cuts.ranges.size());
      EXPECT_EQ(page_view(stashed, stash, "main"), Json::parse(c.text));
    }
  }
}

TEST(AnswerStash, EachPartHoldsItsOwnBytes) {
  AnswerStash stash;
  auto stashed = stash.put(R"([1,"\ud800",3])", "main", AnswerStash::Clock::now(), 1);
  EXPECT_TRUE(stashed.list);
  ASSERT_EQ(stashed.ids.size(), 3u);
  auto second = take(stash, stashed.ids[1], "main");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->columns);
  EXPECT_EQ(second->bytes(), R"(["\ud800"])");
  EXPECT_EQ(*second->text, R"("\ud800")");  // not the whole answer
}

TEST(AnswerStash, AListOpenedInPartsGivesEachPartOnceWritten) {
  AnswerStash stash;
  auto opened = stash.open_list(3, "main");
  EXPECT_TRUE(opened.stashed.list);
  ASSERT_EQ(opened.stashed.ids.size(), 3u);
  const auto& ids = opened.stashed.ids;
  EXPECT_EQ(take(stash, ids[1], "detached-map"), std::nullopt);
  // Asked for before it is written: delivered when it is, on the writer's thread.
  std::optional<AnswerPart> second;
  bool delivered = false;
  stash.take(ids[1], "main", [&](std::optional<AnswerPart> part) {
    second = std::move(part);
    delivered = true;
  });
  EXPECT_FALSE(delivered);
  std::thread writer([&] {
    opened.sink->put(1, std::string("se\0cond", 7));
    opened.sink->put(0, "first");
    opened.sink->put(0, "again");  // a part is written once
    opened.sink->put(7, "beyond");
  });
  writer.join();
  ASSERT_TRUE(delivered && second);
  EXPECT_TRUE(second->columns);
  EXPECT_EQ(second->bytes(), std::string("se\0cond", 7));
  auto first = take(stash, ids[0], "main");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes(), "first");
  // The part never written is lost when the list is closed; whoever waits for it is told.
  delivered = false;
  stash.take(ids[2], "main", [&](std::optional<AnswerPart> part) { delivered = !part; });
  EXPECT_FALSE(delivered);
  opened.sink->close();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(stash.size(), 0u);
}

TEST(AnswerStash, AnArrayIsCutOnlyBetweenElementsNearThePartSize) {
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) text += fmt::format("{}{{\"i\":{},\"s\":\"x,y]\"}}", i ? "," : "", i);
  text += "]";
  AnswerCuts cuts = cut_answer(text, 4096);
  ASSERT_TRUE(cuts.array);
  EXPECT_GT(cuts.ranges.size(), 3u);
  for (std::size_t i = 0; i + 1 < cuts.ranges.size(); ++i) {
    EXPECT_GE(cuts.ranges[i].second, 4096u);
    EXPECT_LT(cuts.ranges[i].second, 4096u + 40);
    EXPECT_EQ(text[cuts.ranges[i].first + cuts.ranges[i].second], ',');
  }
  EXPECT_EQ(cut_answer("[]", 1).ranges.size(), 1u);

  // A small first part, then parts of the full size; a text that is no array ignores the first size.
  AnswerCuts first = cut_answer(text, 4096, 100);
  ASSERT_GT(first.ranges.size(), cuts.ranges.size());
  EXPECT_GE(first.ranges[0].second, 100u);
  EXPECT_LT(first.ranges[0].second, 100u + 40);
  for (std::size_t i = 1; i + 1 < first.ranges.size(); ++i) EXPECT_GE(first.ranges[i].second, 4096u);
  std::string joined;
  for (const auto& [offset, size] : first.ranges)
    joined += (joined.empty() ? "" : ",") + text.substr(offset, size);
  EXPECT_EQ("[" + joined + "]", text);
  EXPECT_EQ(cut_answer(std::string(10000, ' ') + "\"x\"", 4096, 100).ranges.size(), 3u);
}

}  // namespace
}  // namespace trevanto::app
