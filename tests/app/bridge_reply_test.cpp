#include "app/bridge_reply.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "db/cache_list_columns.h"
#include "support/answer_parts.h"
#include "support/cache_list_reader.h"
#include "support/failing_allocations.h"
#include "util/json.h"

namespace trevanto::app {
namespace {

// The envelopes a call sent.
struct Sent {
  std::mutex mutex;
  std::vector<std::string> envelopes;
};

class RecordingSink : public EnvelopeSink {
 public:
  explicit RecordingSink(Sent& sent) : sent_(sent) {}
  void send(Envelope envelope) noexcept override {
    testing::AllocationsOfThisThreadSucceed recording;
    std::lock_guard lock(sent_.mutex);
    sent_.envelopes.emplace_back(envelope.c_str());
  }

 private:
  Sent& sent_;
};

std::string large_array() {
  std::string text = "[";
  for (int i = 0; text.size() < AnswerStash::kThreshold + 1000; ++i)
    text +=
        fmt::format("{}{{\"code\":\"GC{}\",\"name\":\"Nr. {} ä\",\"n\":{}}}", i ? "," : "", i, i, i * 0.5);
  return text + "]";
}

// A list in two parts in the column form, and its JSON text.
std::pair<std::vector<std::string>, std::string> list_in_parts() {
  std::vector<std::string> list;
  std::string text = "[";
  for (int i = 0; i < 2; ++i) {
    db::CacheRecord record;
    record.gc_code = fmt::format("GC{}", i);
    record.name = "Mühle";
    record.recent_logs.push_back({"Found it", "2024-01-01", "Anna"});
    db::CacheListColumns columns;
    columns.add(record);
    list.push_back(columns.finish());
    if (i) text += ',';
    db::serialize_cache_detail(record, text);
  }
  return {std::move(list), text + "]"};
}

std::string large_object() { return R"({"text":")" + std::string(AnswerStash::kThreshold, 'x') + "\"}"; }

// The page's view of an envelope: the answer, or the error text as {"err": TEXT}.
Json fetched_result(const std::string& envelope, AnswerStash& stash) {
  Json answer = Json::parse(envelope);
  if (answer.contains("ok")) return answer["ok"];
  if (answer.contains("err")) return answer;
  StashedAnswer stashed;
  stashed.list = answer.at("join") == "list";
  for (const auto& id : answer.at("fetch")) stashed.ids.push_back(id.get<std::string>());
  try {
    return testing::page_view(stashed, stash, "main");
  } catch (const std::runtime_error&) {
    return Json{{"err", "answer of the back end is gone"}};
  }
}

TEST(BridgeReply, EachCallIsAnsweredOnce) {
  struct Case {
    const char* what;
    std::function<void(Reply&)> answer;
    std::string expected;
  };
  const std::string big = large_array();
  // Named references, not a structured binding: lambdas below capture them.
  const auto list_and_text = list_in_parts();
  const auto& list = list_and_text.first;
  const auto& list_text = list_and_text.second;
  const Case cases[] = {
      {"list in parts",
       [&](Reply& r) {
         auto sink = r.open_list(list.size());
         for (std::size_t i = 0; i < list.size(); ++i) sink->put(i, list[i]);
         r.resolve("3"), r.reject("late");
         EXPECT_EQ(r.open_list(1), nullptr);
       },
       list_text},
      {"list in parts, one lost", [&](Reply& r) { r.open_list(list.size())->put(0, list[0]); },
       R"({"err":"answer of the back end is gone"})"},
      {"list opened when answered",
       [](Reply& r) {
         r.resolve("1");
         EXPECT_EQ(r.open_list(1), nullptr);
       },
       "1"},
      {"small answer", [](Reply& r) { r.resolve(R"({"a":[1,2]})"); }, R"({"a":[1,2]})"},
      {"answer, then more", [](Reply& r) { r.resolve("1"), r.reject("late"), r.resolve("2"); }, "1"},
      {"failure", [](Reply& r) { r.reject("Datei \"x\" fehlt."); }, R"({"err":"Datei \"x\" fehlt."})"},
      {"dropped unanswered", [](Reply&) {}, R"({"err":"no answer of the back end"})"},
      {"large array", [&](Reply& r) { r.resolve(big); }, big},
      {"large object", [](Reply& r) { r.resolve(large_object()); }, large_object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto stash = std::make_shared<AnswerStash>();
    Sent sent;
    {
      BridgeReply reply(std::make_unique<RecordingSink>(sent), stash, "main");
      c.answer(reply);
    }
    ASSERT_EQ(sent.envelopes.size(), 1u);
    EXPECT_EQ(fetched_result(sent.envelopes[0], *stash), Json::parse(c.expected));
  }
}

// The page's view of an envelope whose parts were taken as `parts`: the answer, or an error.
Json page_result(const std::string& envelope, const std::vector<std::optional<AnswerPart>>& parts) {
  Json answer = Json::parse(envelope);
  if (!answer.contains("fetch")) return answer.contains("ok") ? answer["ok"] : answer;
  std::string joined;
  Json list = Json::array();
  for (const auto& part : parts) {
    if (!part) return Json{{"err", "answer of the back end is gone"}};
    if (answer["join"] == "text") {
      joined += part->bytes();
      continue;
    }
    Json items = part->columns ? Json::parse(testing::read_cache_list_columns(part->bytes()).dump())
                               : Json::parse(part->bytes());
    for (auto& item : items) list.push_back(std::move(item));
  }
  return answer["join"] == "text" ? Json::parse(joined) : list;
}

// Every allocation on the way fails in turn: the call is still answered exactly
// once, with its answer or an error text, each part is delivered once, and the process goes on.
TEST(BridgeReply, AFailureAtAnyStepStillAnswersOnce) {
  if (!testing::allocation_failures_available()) GTEST_SKIP() << "this build cannot fail allocations";
  struct Case {
    const char* what;
    std::string text;  // resolved with this (or opened with `list` when it has parts), or rejected when empty
    std::vector<std::string> list;
  };
  const std::string error(200, 'e');
  auto [list, list_text] = list_in_parts();
  const Case cases[] = {
      {"list in parts", list_text, list},
      {"small answer", R"({"a":[1,2,"x"]})"},
      {"large array", large_array()},
      {"large object", large_object()},
      {"failure", ""},
  };
  for (const auto& c : cases) {
    const Json expected = c.text.empty() ? Json{{"err", error}} : Json::parse(c.text);
    std::size_t failures = 0, steps = 0;
    for (std::int64_t step = 0;; ++step, ++steps) {
      SCOPED_TRACE(fmt::format("{}, allocation {} fails", c.what, step));
      auto stash = std::make_shared<AnswerStash>();
      Sent sent;
      sent.envelopes.reserve(4);
      std::string text = c.text;
      std::vector<std::string> list_parts = c.list;
      std::string error_text = error;
      std::vector<std::optional<AnswerPart>> parts;
      bool injected = false;
      {
        BridgeReply reply(std::make_unique<RecordingSink>(sent), stash, "main");
        testing::fail_allocation(step);
        if (!list_parts.empty()) {
          if (auto sink = reply.open_list(list_parts.size()))
            for (std::size_t i = 0; i < list_parts.size(); ++i) sink->put(i, std::move(list_parts[i]));
        } else if (text.empty()) {
          reply.reject(std::move(error_text));
        } else {
          reply.resolve(std::move(text));
        }
        {
          // The page takes the parts.
          testing::AllocationsOfThisThreadSucceed page;
          std::unique_lock lock(sent.mutex);
          Json answer = sent.envelopes.size() == 1 ? Json::parse(sent.envelopes[0]) : Json();
          lock.unlock();
          if (answer.contains("fetch")) {
            parts.resize(answer["fetch"].size());
            std::mutex mutex;
            std::condition_variable arrived;
            std::size_t delivered = 0;
            for (std::size_t i = 0; i < parts.size(); ++i)
              stash->take(answer["fetch"][i].get<std::string>(), "main",
                          [&, i](std::optional<AnswerPart> part) {
                            std::lock_guard done(mutex);
                            parts[i] = std::move(part);
                            ++delivered;
                            arrived.notify_all();
                          });
            std::unique_lock wait(mutex);
            arrived.wait(wait, [&] { return delivered == parts.size(); });
          }
        }
        injected = testing::stop_failing_allocations();
      }
      ASSERT_EQ(sent.envelopes.size(), 1u);
      Json result = page_result(sent.envelopes[0], parts);
      if (!injected) {
        EXPECT_EQ(result, expected);
        break;
      }
      if (result != expected) {
        ASSERT_TRUE(result.contains("err")) << result.dump().substr(0, 200);
        ++failures;
      }
    }
    SCOPED_TRACE(c.what);
    EXPECT_GT(failures, 0u);
    std::printf("%s: %zu failed allocations, %zu calls failed\n", c.what, steps, failures);
  }
}

}  // namespace
}  // namespace trevanto::app
