// The Project-GC job's follow-up steps under a test's control: registered in an app's states, the control
// runs each step on a thread of its own after a short delay, or holds the steps until the test takes them.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/app_handle.h"
#include "browser/pgc_job.h"

namespace trevanto::testing {

class PgcFollowupControl : public browser::PgcFollowups {
 public:
  // The app's control, registered with steps that run after `delay` when it has none yet.
  static PgcFollowupControl& install(app::AppHandle& app, std::chrono::nanoseconds delay);

  // From now on each step runs on a browser thread after `delay`.
  void run_after(std::chrono::nanoseconds delay);
  // From now on the steps are kept until take_held() hands them out.
  void hold();
  // The steps kept so far, taken out in the order they came.
  std::vector<std::function<void()>> take_held();

  void take(std::function<void()> step) override;

 private:
  std::mutex mutex_;
  std::optional<std::chrono::nanoseconds> delay_;  // none: holding
  std::vector<std::function<void()>> held_;
};

}  // namespace trevanto::testing
