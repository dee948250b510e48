/*
 * Checks how window geometry is captured, held back, written and restored. Capturing turns a
 * queried window into a storable state or rejects it. The saver keeps the newest accepted state
 * and releases it after a quiet period, either to a caller that passes its own times or to the
 * callback given to start(). Updating the application state writes the configuration when the
 * geometry differs, and its timed form gives up while the state's mutex is held. Restoring plans
 * size, position and flags from a stored state and the monitor list.
 */
#include "app/window_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace trevanto::app {
namespace {

using namespace std::chrono_literals;
using Q = WindowQuery;

// All three flags are known and false, in the order minimized, maximized, fullscreen; position and
// size are both readable.
Q normal(int x, int y, unsigned w, unsigned h) { return Q{false, false, false, {{x, y}}, {{w, h}}}; }

// A normal window below 400x300 or without a readable position gives nothing, even when a previous
// state exists. Maximized and fullscreen windows take their geometry from the previous state, so
// 1920x1080 at 0,0 is stored as 1000x700 at 10,20 plus the flag. Without a previous state the
// queried size is raised to the minimum, 350x250 becoming 400x300, and unreadable values fall back
// to 100,100 and 1100x750. A flag that can't be read counts as false.
TEST(CaptureWindowGeometry, Table) {
  const WindowState before{10, 20, 1000, 700, false, false};
  struct Case {
    const char* name;
    Q query;
    std::optional<WindowState> previous;
    std::optional<WindowState> expected;
  } cases[] = {
      {"normal", normal(5, 6, 800, 600), std::nullopt, WindowState{5, 6, 800, 600, false, false}},
      {"minimum accepted", normal(0, 0, 400, 300), std::nullopt, WindowState{0, 0, 400, 300, false, false}},
      {"too narrow", normal(0, 0, 399, 600), before, std::nullopt},
      {"too low", normal(0, 0, 800, 299), before, std::nullopt},
      {"minimized", Q{true, false, false, {{1, 1}}, {{800, 600}}}, before, std::nullopt},
      {"minimized query failed counts as not minimized",
       Q{std::nullopt, false, false, {{1, 2}}, {{800, 600}}}, std::nullopt,
       WindowState{1, 2, 800, 600, false, false}},
      {"position unreadable", Q{false, false, false, std::nullopt, {{800, 600}}}, before, std::nullopt},
      {"maximized keeps normal geometry", Q{false, true, false, {{0, 0}}, {{1920, 1080}}}, before,
       WindowState{10, 20, 1000, 700, true, false}},
      {"fullscreen keeps normal geometry", Q{false, false, true, {{0, 0}}, {{1920, 1080}}}, before,
       WindowState{10, 20, 1000, 700, false, true}},
      {"first maximized capture raised to minimum", Q{false, true, false, {{3, 4}}, {{350, 250}}},
       std::nullopt, WindowState{3, 4, 400, 300, true, false}},
      {"first maximized capture unreadable", Q{false, true, std::nullopt, std::nullopt, std::nullopt},
       std::nullopt, WindowState{100, 100, 1100, 750, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(capture_window_geometry(c.query, c.previous), c.expected) << c.name;
}

// A position survives if enough of the window lies on a monitor, otherwise the window is centred.
// On a 1920 px wide monitor x=1820 leaves 100 px and passes, while x=1870 leaves 50 px and fails;
// y=1021 leaves 59 of 1080 px, which is too little. A missing or empty monitor list skips this
// check, so even -5000 is kept. Near the top of the integer range, x plus width must saturate, as
// a wrapped sum could look like an overlap.
TEST(PlanWindowRestore, Table) {
  const std::vector<MonitorRect> hd = {{0, 0, 1920, 1080}};
  struct Case {
    const char* name;
    WindowState stored;
    std::optional<std::vector<MonitorRect>> monitors;
    bool size, position, center, fullscreen, maximize;
  } cases[] = {
      {"fits", {100, 50, 1200, 800, false, false}, hd, true, true, false, false, false},
      {"left edge 50 px before right edge of the monitor",
       {1870, 50, 1200, 800, false, false},
       hd,
       true,
       false,
       true,
       false,
       false},
      {"exactly 100 px overlap", {1820, 50, 1200, 800, false, false}, hd, true, true, false, false, false},
      {"only 59 px high overlap", {0, 1021, 1200, 800, false, false}, hd, true, false, true, false, false},
      {"width 399 keeps size but checks position with 399",
       {1521, 0, 399, 600, false, false},
       hd,
       false,
       true,
       false,
       false,
       false},
      {"no monitor list",
       {-5000, -5000, 800, 600, false, false},
       std::nullopt,
       true,
       true,
       false,
       false,
       false},
      {"empty monitor list",
       {-5000, -5000, 800, 600, false, false},
       std::vector<MonitorRect>{},
       true,
       true,
       false,
       false,
       false},
      {"second monitor",
       {2000, 100, 800, 600, false, false},
       std::vector<MonitorRect>{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
       true,
       true,
       false,
       false,
       false},
      {"both flags: only fullscreen", {0, 0, 800, 600, true, true}, hd, true, true, false, true, false},
      {"maximized", {0, 0, 800, 600, true, false}, hd, true, true, false, false, true},
      {"huge values saturate",
       {2147483000, 2147483000, 4294967295u, 4294967295u, false, false},
       hd,
       true,
       false,
       true,
       false,
       false},
  };
  for (const auto& c : cases) {
    auto plan = plan_window_restore(c.stored, c.monitors);
    EXPECT_EQ(plan.size.has_value(), c.size) << c.name;
    EXPECT_EQ(plan.position.has_value(), c.position) << c.name;
    // The position is optional and may be read only when present; when planned, it must equal the
    // stored one, without being moved onto the monitor.
    if (plan.position) {
      EXPECT_EQ(*plan.position, std::make_pair(c.stored.x, c.stored.y)) << c.name;
    }
    EXPECT_EQ(plan.center, c.center) << c.name;
    EXPECT_EQ(plan.fullscreen, c.fullscreen) << c.name;
    EXPECT_EQ(plan.maximize, c.maximize) << c.name;
  }
}

// Each changed capture restarts the 400 ms delay. The last one comes at t0+200 ms, so nothing is
// due at 599 ms and the state with x=3 is due at 600 ms. Taking it clears the pending state, hence
// the empty result at t0+5s.
TEST(WindowStateSaver, SeriesOfMovesGivesOneDueGeometryAfterTheLast) {
  WindowStateSaver saver(std::nullopt, 400ms);
  // The times are made up and passed in, so the test checks exact deadlines without sleeping.
  auto t0 = WindowStateSaver::Clock::time_point{} + 10s;
  EXPECT_TRUE(saver.schedule(normal(1, 1, 800, 600), t0));
  EXPECT_TRUE(saver.schedule(normal(2, 1, 800, 600), t0 + 100ms));
  EXPECT_TRUE(saver.schedule(normal(3, 1, 800, 600), t0 + 200ms));
  EXPECT_FALSE(saver.take_due(t0 + 599ms));
  auto due = saver.take_due(t0 + 600ms);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->x, 3);
  EXPECT_FALSE(saver.take_due(t0 + 5s));
}

// The state given to the constructor is the first baseline for comparison, and a scheduled state
// becomes the next one.
TEST(WindowStateSaver, UnchangedCaptureDoesNotPostponeOrSchedule) {
  WindowStateSaver saver(WindowState{1, 1, 800, 600, false, false}, 400ms);
  auto t0 = WindowStateSaver::Clock::time_point{} + 10s;
  EXPECT_FALSE(saver.schedule(normal(1, 1, 800, 600), t0));
  EXPECT_TRUE(saver.schedule(normal(2, 1, 800, 600), t0));
  // A repeat of the pending geometry must not move the deadline: it stays at t0+400 ms instead of
  // becoming t0+700 ms.
  EXPECT_FALSE(saver.schedule(normal(2, 1, 800, 600), t0 + 300ms));
  EXPECT_TRUE(saver.take_due(t0 + 400ms));
  EXPECT_FALSE(saver.schedule(Q{true, false, false, {{9, 9}}, {{800, 600}}}, t0));  // minimized
  EXPECT_FALSE(saver.schedule(normal(0, 0, 399, 600), t0));
}

// At close the current capture wins over the pending state; if the window can't be captured, the
// pending state is returned instead. The first call also clears what was pending, so the delayed
// path can't write an older geometry afterwards.
TEST(WindowStateSaver, CloseTakesCaptureAndClearsPending) {
  WindowStateSaver saver(std::nullopt, 400ms);
  auto t0 = WindowStateSaver::Clock::time_point{} + 10s;
  saver.schedule(normal(5, 5, 800, 600), t0);
  auto chosen = saver.take_for_close(normal(7, 7, 900, 600));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->x, 7);
  EXPECT_FALSE(saver.take_due(t0 + 10s));  // no second write
  saver.schedule(normal(8, 8, 800, 600), t0);
  // A minimized window at close: the pending geometry is chosen.
  auto fallback = saver.take_for_close(Q{true, false, false, {{0, 0}}, {{800, 600}}});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->x, 8);
}

// Runs the saver with its own thread and real time. The three moves follow each other directly, so
// they are meant to fall into one 50 ms quiet period and give one write with the last x.
TEST(WindowStateSaver, ThreadWritesOnceAfterQuietPeriodAndStops) {
  WindowStateSaver saver(std::nullopt, 50ms);
  std::mutex m;
  std::vector<WindowState> written;
  std::promise<void> first;
  ASSERT_TRUE(saver.start([&](const WindowState& s) {
    std::lock_guard lock(m);
    written.push_back(s);
    // A promise can be set once; without the size check an unexpected second write would throw
    // inside the callback instead of failing the count below.
    if (written.size() == 1) first.set_value();
  }));
  saver.schedule(normal(1, 0, 800, 600));
  saver.schedule(normal(2, 0, 800, 600));
  saver.schedule(normal(3, 0, 800, 600));
  // The write has to be awaited before stop(), because stopping drops a state that is still
  // pending.
  first.get_future().wait();
  saver.stop();
  ASSERT_TRUE(saver.wait_finished(5s));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].x, 3);
}

// Two promises hold the first write open: one reports that the callback was entered, the other
// lets it return. This makes the moment between taking a state and finishing its write observable.
TEST(WindowStateSaver, IsIdleOnlyWithNothingPendingAndNoWriteUnderWay) {
  WindowStateSaver saver(std::nullopt, 1ms);
  EXPECT_TRUE(saver.idle());
  std::promise<void> writing;
  std::promise<void> release;
  auto go_on = release.get_future().share();
  std::atomic<int> writes{0};
  ASSERT_TRUE(saver.start([&](const WindowState&) {
    if (writes.fetch_add(1) == 0) {
      writing.set_value();
      go_on.wait();
    }
  }));
  saver.schedule(normal(1, 0, 800, 600));
  EXPECT_FALSE(saver.idle());
  writing.get_future().wait();
  EXPECT_FALSE(saver.idle());  // taken, but not written yet
  release.set_value();
  const auto give_up = std::chrono::steady_clock::now() + 60s;  // a hang guard only
  while (!saver.idle() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(saver.idle());
  EXPECT_EQ(writes.load(), 1);
  saver.stop();
  ASSERT_TRUE(saver.wait_finished(5s));
}

// With a delay of one hour the scheduled state can't become due during the test. The handed-over
// state skips the delay and must still be written although stop() follows at once.
TEST(WindowStateSaver, StopDropsPendingButWritesHandedOver) {
  WindowStateSaver saver(std::nullopt, 1h);
  std::vector<WindowState> written;
  ASSERT_TRUE(saver.start([&](const WindowState& s) { written.push_back(s); }));
  saver.schedule(normal(1, 0, 800, 600));
  saver.hand_over(WindowState{4, 4, 800, 600, false, false});
  saver.stop();
  ASSERT_TRUE(saver.wait_finished(5s));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].x, 4);
}

// The second call passes an equal state and writes nothing. A changed flag alone counts as a
// change, so setting maximized brings the count to 2.
TEST(UpdateWindowState, WritesOnlyChanges) {
  AppState app;
  int writes = 0;
  ConfigWriter write = [&](const AppRecord&) { ++writes; };
  WindowState a{1, 2, 800, 600, false, false};
  update_window_state(app, a, write);
  update_window_state(app, a, write);
  EXPECT_EQ(writes, 1);
  a.maximized = true;
  update_window_state(app, a, write);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(app.record.config.window_state, a);
}

TEST(UpdateWindowState, TimedTryGivesUpWhileMutexIsHeld) {
  AppState app;
  int writes = 0;
  ConfigWriter write = [&](const AppRecord&) { ++writes; };
  std::unique_lock held(app.mutex);
  // The attempt runs on another thread because a thread may not try to lock a non-recursive mutex
  // it already owns. It has to return false after its 50 ms limit while this thread keeps the
  // lock; the later call, with the mutex free, accounts for the single write.
  auto result = std::async(std::launch::async, [&] {
    return try_update_window_state(app, WindowState{1, 2, 800, 600, false, false}, write, 50ms);
  });
  EXPECT_FALSE(result.get());
  held.unlock();
  EXPECT_TRUE(try_update_window_state(app, WindowState{1, 2, 800, 600, false, false}, write, 50ms));
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace trevanto::app
