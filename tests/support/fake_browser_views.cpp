#include "support/fake_browser_views.h"

#include <algorithm>

namespace trevanto::testing {

FakeBrowserViews::FakeBrowserViews() {
  View main;
  main.label = std::string(app::kMainView);
  main.auto_resize = true;
  views_.push_back(main);
  main_thread_ = std::thread([this] { main_loop(); });
}

FakeBrowserViews::~FakeBrowserViews() {
  {
    std::lock_guard lock(queue_mutex_);
    stop_ = true;
    blocked_ = false;
  }
  queue_changed_.notify_all();
  main_thread_.join();
}

void FakeBrowserViews::main_loop() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    queue_changed_.wait(lock, [&] { return stop_ || (!blocked_ && !queue_.empty()); });
    if (stop_ && queue_.empty()) return;
    if (blocked_) continue;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    work();
    lock.lock();
    busy_ = false;
    queue_changed_.notify_all();
  }
}

void FakeBrowserViews::block_main_thread() {
  std::lock_guard lock(queue_mutex_);
  blocked_ = true;
}

void FakeBrowserViews::release_main_thread() {
  {
    std::lock_guard lock(queue_mutex_);
    blocked_ = false;
  }
  queue_changed_.notify_all();
}

void FakeBrowserViews::drain_main_thread() {
  std::unique_lock lock(queue_mutex_);
  queue_changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void FakeBrowserViews::post_to_main(std::function<void()> work) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(work));
  }
  queue_changed_.notify_all();
}

void FakeBrowserViews::run_on_fake_main(std::function<void()> work) {
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;
  post_to_main([&] {
    work();
    std::lock_guard lock(done_mutex);
    done = true;
    done_changed.notify_all();
  });
  std::unique_lock lock(done_mutex);
  done_changed.wait(lock, [&] { return done; });
}

std::optional<FakeBrowserViews::View> FakeBrowserViews::view(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& v : views_)
    if (v.label == label && !v.closed) return v;
  return std::nullopt;
}

std::vector<std::string> FakeBrowserViews::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& v : views_)
    if (!v.closed) out.push_back(v.label);
  return out;
}

std::optional<std::string> FakeBrowserViews::failure(std::string_view op, std::string_view label) const {
  auto it = fail_op.find(std::string(op) + ":" + std::string(label));
  if (it == fail_op.end()) return std::nullopt;
  return it->second;
}

template <typename F>
std::optional<std::string> FakeBrowserViews::with_view(std::string_view op, std::string_view label,
                                                       F change) {
  if (auto error = failure(op, label)) return error;
  std::lock_guard lock(mutex_);
  for (auto& v : views_) {
    if (v.label == label && !v.closed) {
      change(v);
      return std::nullopt;
    }
  }
  return "view not found";
}

namespace {

template <typename Callback, typename... Args>
void call_if(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace

void FakeBrowserViews::fire_page_load(std::string_view label, app::PageLoadPhase phase,
                                      const std::string& url) {
  auto v = view(label);
  if (!v) return;
  run_on_fake_main([&] { call_if(v->callbacks.page_load, phase, url); });
}

void FakeBrowserViews::fire_title(std::string_view label, const std::string& title) {
  auto v = view(label);
  if (!v) return;
  run_on_fake_main([&] { call_if(v->callbacks.title_changed, title); });
}

std::string FakeBrowserViews::fire_load_failed(std::string_view label, const std::string& url,
                                               const std::string& error) {
  auto v = view(label);
  std::string page;
  if (v && v->callbacks.load_failed) run_on_fake_main([&] { page = v->callbacks.load_failed(url, error); });
  return page;
}

bool FakeBrowserViews::fire_download_request(std::string_view label, app::TabDownloadRequest& request) {
  auto v = view(label);
  if (!v || !v->callbacks.download_requested) return false;
  bool allowed = false;
  run_on_fake_main([&] { allowed = v->callbacks.download_requested(request); });
  return allowed;
}

void FakeBrowserViews::fire_download_finished(std::string_view label, const app::TabDownloadFinish& finish) {
  auto v = view(label);
  if (!v) return;
  run_on_fake_main([&] { call_if(v->callbacks.download_finished, finish); });
}

void FakeBrowserViews::fire_new_window(std::string_view label, const std::string& url) {
  auto v = view(label);
  if (!v) return;
  run_on_fake_main([&] { call_if(v->callbacks.new_window, url); });
}

bool FakeBrowserViews::has_main_window() { return main_window; }
std::optional<double> FakeBrowserViews::scale_factor() { return scale; }
std::variant<std::pair<double, double>, std::string> FakeBrowserViews::inner_size() { return inner; }
std::optional<std::pair<double, double>> FakeBrowserViews::content_box_size() { return content_box; }

bool FakeBrowserViews::has_view(std::string_view label) { return view(label).has_value(); }

std::optional<std::string> FakeBrowserViews::create_view(app::TabViewSpec spec) {
  if (fail_create) return fail_create;
  View v;
  v.label = spec.label;
  v.url = spec.url;
  v.init_script = spec.init_script;
  v.bounds = spec.bounds;
  v.callbacks = std::move(spec.callbacks);
  std::lock_guard lock(mutex_);
  views_.push_back(std::move(v));
  return std::nullopt;
}

std::optional<std::string> FakeBrowserViews::show_view(std::string_view label) {
  return with_view("show", label, [](View& v) { v.visible = true; });
}
std::optional<std::string> FakeBrowserViews::hide_view(std::string_view label) {
  return with_view("hide", label, [](View& v) { v.visible = false; });
}
std::optional<std::string> FakeBrowserViews::set_view_bounds(std::string_view label,
                                                             const app::ViewBounds& bounds) {
  return with_view("bounds", label, [&](View& v) { v.bounds = bounds; });
}
std::optional<std::string> FakeBrowserViews::set_auto_resize(std::string_view label, bool on) {
  return with_view("auto_resize", label, [&](View& v) { v.auto_resize = on; });
}
std::optional<std::string> FakeBrowserViews::close_view(std::string_view label) {
  return with_view("close", label, [](View& v) { v.closed = true; });
}
std::optional<std::string> FakeBrowserViews::load_url(std::string_view label, const std::string& url) {
  return with_view("load", label, [&](View& v) {
    v.url = url;
    v.loads.push_back(url);
  });
}
std::optional<std::string> FakeBrowserViews::reload(std::string_view label) {
  return with_view("reload", label, [](View& v) { ++v.reloads; });
}
std::optional<std::string> FakeBrowserViews::eval_script(std::string_view label, const std::string& script) {
  return with_view("eval", label, [&](View& v) { v.scripts.push_back(script); });
}

}  // namespace trevanto::testing
