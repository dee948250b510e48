// The main window's geometry across runs: capture rules, restore rules, and the debounced saver that writes
// the geometry into the settings 400 ms after the window stops moving. The GTK side lives in src/platform.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"

namespace trevanto::app {

// What the window answered when asked; nullopt where a question failed.
struct WindowQuery {
  std::optional<bool> minimized;
  std::optional<bool> maximized;
  std::optional<bool> fullscreen;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;  // outer position
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;    // inner size
};

// The geometry worth remembering now; nullopt when there is nothing to remember (minimized, too small, or
// unreadable).
std::optional<WindowState> capture_window_geometry(const WindowQuery& window,
                                                   const std::optional<WindowState>& previous);

struct MonitorRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// What restoring a stored geometry does to the window.
struct RestorePlan {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;  // nullopt with center = true
  bool center = false;
  bool fullscreen = false;
  bool maximize = false;
};

// Monitors nullopt: the list could not be read.
RestorePlan plan_window_restore(const WindowState& stored,
                                const std::optional<std::vector<MonitorRect>>& monitors);

// Writes a geometry into the settings when it differs from the stored one.
using ConfigWriter = std::function<void(AppRecord& record)>;

// Stores `state` and calls `write` when it differs from the stored window state. Takes the AppState mutex.
void update_window_state(AppState& app, const WindowState& state, const ConfigWriter& write);

// The same, giving up (false) when the mutex cannot be had within `limit`.
bool try_update_window_state(AppState& app, const WindowState& state, const ConfigWriter& write,
                             std::chrono::milliseconds limit);

// The debounced saver shared by the saver thread and the window's event handling.
class WindowStateSaver {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WindowStateSaver(std::optional<WindowState> last_captured,
                            std::chrono::milliseconds interval = std::chrono::milliseconds(400));
  ~WindowStateSaver();

  // A move or resize: captures and, on a change, makes the capture pending with a new deadline.
  // Returns whether something became pending.
  bool schedule(const WindowQuery& window, Clock::time_point now = Clock::now());

  // The window's settling geometry while it is being shown and placed: becomes the base of the next
  // comparison without being written.
  void observe(const WindowQuery& window);

  // The geometry due at `now` (clears it), or nullopt.
  std::optional<WindowState> take_due(Clock::time_point now);

  // Close requested: the geometry to write at once (the capture, else the pending one); clears the pending
  // one.
  std::optional<WindowState> take_for_close(const WindowQuery& window);

  // Hands a geometry that could not be written at close to the saver thread, which writes it before it ends.
  void hand_over(const WindowState& state);

  // Window destroyed: the thread ends (writing only a handed-over geometry).
  void stop();

  std::optional<WindowState> last_captured() const;

  // Nothing pending, handed over or being written.
  bool idle() const;

  // Starts the thread "trvn-window-state"; `write` is called for each due geometry. Returns false when the
  // thread could not be created.
  bool start(std::function<void(const WindowState&)> write);

  // Waits for the thread to end (after stop()) at most `limit`; returns whether it ended.
  bool wait_finished(std::chrono::milliseconds limit);

 private:
  void run(std::function<void(const WindowState&)> write);

  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Clock::time_point> deadline_;
  std::optional<WindowState> last_captured_;
  std::optional<WindowState> pending_;
  std::optional<WindowState> handed_over_;
  bool writing_ = false;
  bool stop_ = false;
  bool finished_ = true;
  std::condition_variable finished_cv_;
  std::thread thread_;
};

}  // namespace trevanto::app
