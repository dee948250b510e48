/*
 * Decides which window geometry is worth remembering and how a stored one is put back, and saves
 * changes from a background thread. Window events reach schedule(), which sets a new deadline for
 * each change; run() sleeps until a deadline passes and then gives the pending geometry to the
 * write callback. The saver's mutex guards what both sides share and is released during the
 * callback, so a slow write does not block the events. At close, take_for_close() takes over the
 * pending geometry, and hand_over() can pass one back to the thread before stop().
 */
#include "app/window_state.h"

#include <pthread.h>

#include <algorithm>
#include <limits>

namespace trevanto::app {

namespace {

// The smallest size in either direction that is remembered for a normal window or applied again on
// restore.
constexpr std::uint32_t kMinWidth = 400;
constexpr std::uint32_t kMinHeight = 300;

// Adds in 64 bits and clamps, so a window near the edge of the range cannot wrap round: 2147483600
// + 1100 gives 2147483647.
std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
  std::int64_t sum = static_cast<std::int64_t>(a) + b;
  sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(sum);
}

// Requires 100 by 60 pixels of the window on this monitor. On a monitor from 0 to 1920, a window
// 1100 wide at x = 1820 overlaps by 100 and passes; at 1821 it has 99 and fails. Without any
// overlap the difference is zero or negative and fails too.
bool overlaps_enough(const WindowState& w, const MonitorRect& m) {
  std::int64_t right = std::min(saturating_add(w.x, w.width), saturating_add(m.x, m.width));
  std::int64_t bottom = std::min(saturating_add(w.y, w.height), saturating_add(m.y, m.height));
  std::int64_t overlap_w = right - std::max(w.x, m.x);
  std::int64_t overlap_h = bottom - std::max(w.y, m.y);
  return overlap_w > 99 && overlap_h > 59;
}

}  // namespace

std::optional<WindowState> capture_window_geometry(const WindowQuery& window,
                                                   const std::optional<WindowState>& previous) {
  // An unanswered question counts as "no" here and for the two flags below.
  if (window.minimized.value_or(false)) return std::nullopt;
  bool maximized = window.maximized.value_or(false);
  bool fullscreen = window.fullscreen.value_or(false);
  if (maximized || fullscreen) {
    WindowState state;
    // Keeps the earlier position and size, because the current ones describe the maximized or
    // fullscreen window; only the flags are renewed.
    if (previous) {
      state = *previous;
    } else {
      auto [x, y] = window.position.value_or(std::pair<std::int32_t, std::int32_t>{100, 100});
      state.x = x;
      state.y = y;
      if (window.size) {
        // Raises a small size to the minimum, so 320 by 200 is kept as 400 by 300.
        state.width = std::max(window.size->first, kMinWidth);
        state.height = std::max(window.size->second, kMinHeight);
      } else {
        state.width = 1100;
        state.height = 750;
      }
    }
    state.maximized = maximized;
    state.fullscreen = fullscreen;
    return state;
  }
  if (!window.position || !window.size) return std::nullopt;
  if (window.size->first < kMinWidth || window.size->second < kMinHeight) return std::nullopt;
  return WindowState{
      window.position->first, window.position->second, window.size->first, window.size->second, false, false};
}

RestorePlan plan_window_restore(const WindowState& stored,
                                const std::optional<std::vector<MonitorRect>>& monitors) {
  RestorePlan plan;
  // Both sides must reach the minimum: 400 by 300 is applied, while 399 by 300 leaves the size
  // unset.
  if (stored.width > kMinWidth - 1 && stored.height > kMinHeight - 1)
    plan.size = {{stored.width, stored.height}};
  // Without monitors there is nothing to test the position against, so it is used as stored.
  if (!monitors || monitors->empty()) {
    plan.position = {{stored.x, stored.y}};
  } else {
    // One monitor must show enough of the window alone; overlaps on several are not added up.
    bool fits = std::any_of(monitors->begin(), monitors->end(),
                            [&](const MonitorRect& m) { return overlaps_enough(stored, m); });
    if (fits)
      plan.position = {{stored.x, stored.y}};
    else
      plan.center = true;
  }
  plan.fullscreen = stored.fullscreen;
  // Fullscreen wins when both flags are stored.
  plan.maximize = !stored.fullscreen && stored.maximized;
  return plan;
}

namespace {

void store_if_changed(AppRecord& record, const WindowState& state, const ConfigWriter& write) {
  // The callers hold the AppState mutex here, also during the write, so the writer must not lock
  // it again.
  if (record.config.window_state && *record.config.window_state == state) return;
  record.config.window_state = state;
  if (write) write(record);
}

}  // namespace

void update_window_state(AppState& app, const WindowState& state, const ConfigWriter& write) {
  std::lock_guard lock(app.mutex);
  store_if_changed(app.record, state, write);
}

bool try_update_window_state(AppState& app, const WindowState& state, const ConfigWriter& write,
                             std::chrono::milliseconds limit) {
  // std::mutex has no timed lock: poll it.
  auto give_up = std::chrono::steady_clock::now() + limit;
  // The first attempt comes before the time check, so even a limit of 0 gets one try.
  std::unique_lock lock(app.mutex, std::try_to_lock);
  while (!lock.owns_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lock.try_lock();
  }
  store_if_changed(app.record, state, write);
  return true;
}

// ---- the saver ----

WindowStateSaver::WindowStateSaver(std::optional<WindowState> last_captured,
                                   std::chrono::milliseconds interval)
    : interval_(interval), last_captured_(std::move(last_captured)) {}

WindowStateSaver::~WindowStateSaver() {
  stop();
  // A std::thread that is still joinable must not be destroyed, and the thread uses the members
  // until it ends.
  if (thread_.joinable()) thread_.join();
}

bool WindowStateSaver::schedule(const WindowQuery& window, Clock::time_point now) {
  // last_captured() locks the mutex itself, so it must be called before the lock below; std::mutex
  // cannot be locked twice by one thread.
  auto capture = capture_window_geometry(window, last_captured());
  if (!capture) return false;
  std::lock_guard lock(mutex_);
  if (last_captured_ && *last_captured_ == *capture) return false;
  last_captured_ = capture;
  pending_ = capture;
  // Each change starts the interval anew: with 400 ms, changes at 0 and 300 ms lead to one write
  // at about 700 ms.
  deadline_ = now + interval_;
  wake_.notify_one();
  return true;
}

void WindowStateSaver::observe(const WindowQuery& window) {
  auto capture = capture_window_geometry(window, last_captured());
  if (!capture) return;
  std::lock_guard lock(mutex_);
  last_captured_ = capture;
}

std::optional<WindowState> WindowStateSaver::take_due(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!deadline_ || now < *deadline_) return std::nullopt;
  deadline_.reset();
  return std::exchange(pending_, std::nullopt);
}

std::optional<WindowState> WindowStateSaver::take_for_close(const WindowQuery& window) {
  auto capture = capture_window_geometry(window, last_captured());
  std::lock_guard lock(mutex_);
  // Clearing both keeps the thread from later writing a pending geometry older than the one
  // returned here.
  deadline_.reset();
  auto pending = std::exchange(pending_, std::nullopt);
  if (!capture) return pending;
  last_captured_ = capture;
  return capture;
}

void WindowStateSaver::hand_over(const WindowState& state) {
  std::lock_guard lock(mutex_);
  handed_over_ = state;
  wake_.notify_one();
}

void WindowStateSaver::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake_.notify_one();
}

std::optional<WindowState> WindowStateSaver::last_captured() const {
  std::lock_guard lock(mutex_);
  return last_captured_;
}

bool WindowStateSaver::idle() const {
  std::lock_guard lock(mutex_);
  // The thread empties its slot before it writes, so without writing_ a running write would look
  // idle.
  return !pending_ && !handed_over_ && !writing_;
}

bool WindowStateSaver::start(std::function<void(const WindowState&)> write) {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return true;
  try {
    // Set before the thread exists, so wait_finished() cannot take the initial true for the end of
    // this thread.
    finished_ = false;
    thread_ = std::thread([this, write = std::move(write)]() mutable { run(std::move(write)); });
  } catch (const std::system_error&) {
    finished_ = true;
    return false;
  }
  // Thread names are limited to 15 bytes.
  pthread_setname_np(thread_.native_handle(), "trvn-window-sta");
  return true;
}

bool WindowStateSaver::wait_finished(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return finished_cv_.wait_for(lock, limit, [&] { return finished_; });
}

void WindowStateSaver::run(std::function<void(const WindowState&)> write) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Checked before stop_, so a geometry handed over before the stop is still written, whereas a
    // pending one is dropped.
    if (handed_over_) {
      auto state = *std::exchange(handed_over_, std::nullopt);
      writing_ = true;
      lock.unlock();
      write(state);
      lock.lock();
      writing_ = false;
      // Anything may have changed while the lock was released, so all conditions are checked again
      // from the top.
      continue;
    }
    if (stop_) break;
    if (!deadline_) {
      wake_.wait(lock);
      continue;
    }
    if (Clock::now() < *deadline_) {
      // Waking proves nothing by itself: the deadline may have moved, or a stop or handed-over
      // geometry may have arrived.
      wake_.wait_until(lock, *deadline_);
      continue;
    }
    deadline_.reset();
    auto state = std::exchange(pending_, std::nullopt);
    writing_ = state.has_value();
    lock.unlock();
    if (state) write(*state);
    lock.lock();
    writing_ = false;
  }
  finished_ = true;
  finished_cv_.notify_all();
}

}  // namespace trevanto::app
