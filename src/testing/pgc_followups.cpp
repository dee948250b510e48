#include "testing/pgc_followups.h"

#include <memory>
#include <thread>
#include <utility>

#include "browser/browser_tasks.h"

namespace trevanto::testing {

PgcFollowupControl& PgcFollowupControl::install(app::AppHandle& app, std::chrono::nanoseconds delay) {
  auto control = std::make_shared<PgcFollowupControl>();
  control->run_after(delay);
  auto& kept = app.states().manage(std::shared_ptr<browser::PgcFollowups>(control));
  return dynamic_cast<PgcFollowupControl&>(kept);  // throws when another kind was registered
}

void PgcFollowupControl::run_after(std::chrono::nanoseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void PgcFollowupControl::hold() {
  std::lock_guard lock(mutex_);
  delay_.reset();
}

std::vector<std::function<void()>> PgcFollowupControl::take_held() {
  std::lock_guard lock(mutex_);
  return std::exchange(held_, {});
}

void PgcFollowupControl::take(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  if (!delay_) {
    held_.push_back(std::move(step));
    return;
  }
  browser::spawn_thread([step = std::move(step), delay = *delay_] {
    std::this_thread::sleep_for(delay);
    step();
  });
}

}  // namespace trevanto::testing
