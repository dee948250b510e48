#include "db/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/headless_app.h"

namespace trevanto::db {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that only moves when the test says so.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  ProgressClock fn() {
    return [this] { return now; };
  }
};

struct Sent {
  std::string stage;
  std::uint64_t current, total;
};

std::vector<Sent> sent(const app::HeadlessApp& app) {
  std::vector<Sent> out;
  for (const auto& event : app.events()) {
    EXPECT_EQ(event.name, "transfer-progress");
    EXPECT_EQ(event.target, "");
    auto payload = nlohmann::json::parse(event.payload);
    out.push_back({payload["stage"], payload["current"], payload["total"]});
  }
  return out;
}

TEST(ProgressPayload, KeysInOrderWithNullFileFields) {
  EXPECT_EQ(
      transfer_progress_payload("export", "loading", 2, 3, "GPX", std::nullopt, std::nullopt),
      R"({"kind":"export","stage":"loading","current":2,"total":3,"label":"GPX","fileIndex":null,"fileTotal":null})");
  EXPECT_EQ(
      transfer_progress_payload("import", "parsing", 0, 0, "a \"b\".gpx", 1, 4),
      R"({"kind":"import","stage":"parsing","current":0,"total":0,"label":"a \"b\".gpx","fileIndex":1,"fileTotal":4})");
}

TEST(ProgressReporter, FirstReportOfNewReporterAlwaysGoesOut) {
  FakeClock clock;
  app::HeadlessApp app;
  ProgressReporter reporter(app, kProgressImport, clock.fn());
  emit_transfer_progress(reporter, "saving", 5, 10, "x");  // in between, but a new stage
  ASSERT_EQ(sent(app).size(), 1u);
  auto payload = nlohmann::json::parse(app.events()[0].payload);
  EXPECT_EQ(payload["kind"], "import");
  EXPECT_EQ(payload["label"], "x");
}

TEST(ProgressReporter, ThousandItemsWithinHundredMilliseconds) {
  FakeClock clock;
  app::HeadlessApp app;
  ProgressReporter reporter(app, kProgressExport, clock.fn());
  for (std::uint64_t i = 0; i <= 1000; ++i) {
    emit_transfer_progress(reporter, "writing", i, 1000, "KML");
    clock.now += 100us;
  }
  auto events = sent(app);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().current, 0u);
  EXPECT_EQ(events.back().current, 1000u);
  // In between: item 450 (45 ms after item 0) and item 900.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].current, 450u);
  EXPECT_EQ(events[2].current, 900u);
}

TEST(ProgressReporter, ThrottleCases) {
  struct Step {
    const char* stage;
    std::uint64_t current, total;
    std::chrono::milliseconds advance;  // clock moves by this before the report
    bool expect_sent;
  };
  const Step steps[] = {
      {"parsing", 3, 10, 0ms, true},    // new stage
      {"parsing", 4, 10, 10ms, false},  // same stage within 45 ms
      {"parsing", 5, 10, 34ms, false},  // 44 ms since the last event
      {"parsing", 6, 10, 1ms, true},    // exactly 45 ms
      {"parsing", 10, 10, 1ms, true},   // last item
      {"parsing", 12, 10, 1ms, true},   // beyond the total counts as last
      {"saving", 1, 10, 1ms, true},     // stage change within 45 ms
      {"parsing", 7, 10, 1ms, true},    // back to an earlier stage is a change too
      {"parsing", 8, 10, 1ms, false},  {"parsing", 0, 10, 1ms, true},   // current 0 is always sent
      {"indexing", 0, 0, 1ms, true},   {"indexing", 5, 0, 1ms, false},  // total 0 is not forced
      {"indexing", 6, 0, 44ms, true},                                   // 45 ms after the last event
  };
  FakeClock clock;
  app::HeadlessApp app;
  ProgressReporter reporter(app, kProgressImport, clock.fn());
  std::size_t expected = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    clock.now += step.advance;
    emit_transfer_progress(reporter, step.stage, step.current, step.total, "l");
    if (step.expect_sent) ++expected;
    EXPECT_EQ(sent(app).size(), expected) << "step " << i;
  }
}

TEST(ProgressReporter, DroppedReportDoesNotMoveTheInterval) {
  FakeClock clock;
  app::HeadlessApp app;
  ProgressReporter reporter(app, kProgressImport, clock.fn());
  emit_transfer_progress(reporter, "saving", 0, 100, "l");
  for (int i = 1; i < 9; ++i) {
    clock.now += 5ms;
    emit_transfer_progress(reporter, "saving", i, 100, "l");  // 5..40 ms: all dropped
  }
  clock.now += 5ms;
  emit_transfer_progress(reporter, "saving", 9, 100, "l");  // 45 ms after the first event
  EXPECT_EQ(sent(app).size(), 2u);
}

}  // namespace
}  // namespace trevanto::db
