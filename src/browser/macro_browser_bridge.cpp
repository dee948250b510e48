/*
 * Carries out a macro's browser calls synchronously and turns their outcome into a result value
 * that holds either the answer or a failure text. Calls fall into three paths: tab operations run
 * through wrappers that catch Error, reads copy data out of the tab list under its mutex, and page
 * calls send a script to the active tab and convert its JSON answer. The active tab is looked up
 * anew on each call, so a macro that switches tabs redirects the calls that follow. The two waits
 * poll against a steady clock and sleep through one replaceable pause.
 */
#include "browser/macro_browser_bridge.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "app/browser_log.h"
#include "browser/bridge_scripts.h"
#include "browser/page_script_runner.h"
#include "browser/pgc_job.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

using app::BrowserDone;
using app::BrowserFailure;
using app::BrowserResult;

// Also the answer of the tab list reads when the app has no browser state at all; wait_load
// reports that case as kNoTabOpen instead.
constexpr std::string_view kTabLockFailed = "Tab-Sperre fehlgeschlagen";

// Runs a tab operation; its Error becomes the failure text.
template <typename F>
auto tab_operation(F operation) -> BrowserResult<decltype(operation())> {
  // Only Error is turned into a failure; any other exception leaves the bridge.
  try {
    return operation();
  } catch (const Error& error) {
    return BrowserFailure{error.what()};
  }
}

// Like tab_operation, for operations whose return value is absent or of no use to the macro; it is
// discarded and success is a plain BrowserDone.
template <typename F>
BrowserResult<BrowserDone> tab_action(F operation) {
  try {
    operation();
    return BrowserDone{};
  } catch (const Error& error) {
    return BrowserFailure{error.what()};
  }
}

// Keeps a macro from waiting practically for ever or not at all: 0 becomes 200, 5000 stays, 90000
// becomes 60000.
std::uint64_t clamp_wait(std::uint64_t timeout_ms) { return std::clamp(timeout_ms, kMinWaitMs, kMaxWaitMs); }

// The page's answer, or the runner's failure.
BrowserResult<Json> page_answer(app::AppHandle& app, const std::string& body, std::uint64_t timeout_ms) {
  ScriptOutcome outcome = run_script_in_active_tab(app, body, timeout_ms);
  if (auto* failure = std::get_if<ScriptFailure>(&outcome)) return BrowserFailure{std::move(failure->text)};
  return std::get<Json>(std::move(outcome));
}

BrowserResult<std::string> page_text(app::AppHandle& app, const std::string& body) {
  auto answer = page_answer(app, body, kPageScriptTimeoutMs);
  if (auto* failure = std::get_if<BrowserFailure>(&answer)) return *failure;
  const Json& value = std::get<Json>(answer);
  // An answer of another type, null for instance, becomes an empty text and not a failure;
  // failures are kept for scripts that could not give an answer.
  return value.is_string() ? value.get<std::string>() : std::string();
}

BrowserResult<bool> page_flag(app::AppHandle& app, const std::string& body) {
  auto answer = page_answer(app, body, kPageScriptTimeoutMs);
  if (auto* failure = std::get_if<BrowserFailure>(&answer)) return *failure;
  const Json& value = std::get<Json>(answer);
  // Strict on purpose: only the JSON value true counts, so 1 or "true" gives false.
  return value.is_boolean() && value.get<bool>();
}

// The active tab's record, copied; none without one.
std::optional<app::BrowserTab> active_tab_record(app::BrowserState& state) {
  // The copy lets callers read the record after the lock is gone, while other threads may change
  // or remove the tab.
  std::lock_guard lock(state.tabs_mutex);
  if (!state.tabs.active_tab_id) return std::nullopt;
  for (const auto& tab : state.tabs.tabs)
    if (tab.id == *state.tabs.active_tab_id) return tab;
  // Reached when the active id no longer matches a tab in the list; callers treat it like having
  // no active tab.
  return std::nullopt;
}

}  // namespace

void BrowserMacroBridge::pause(std::chrono::milliseconds duration) {
  if (sleep)
    sleep(duration);
  else
    std::this_thread::sleep_for(duration);
}

BrowserResult<std::uint64_t> BrowserMacroBridge::open(const std::string& url) {
  // The address check runs inside the lambda so that its Error, too, becomes a failure result.
  return tab_operation([&] { return open_url_in_active_tab(app_, require_http_url(url)); });
}

BrowserResult<std::uint64_t> BrowserMacroBridge::new_tab(const std::string& url) {
  return tab_operation([&] { return open_new_tab(app_, require_http_url(url), true); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::show() {
  // The payload is JSON text, so "null" is an event without data.
  app_.emit(app::kMainWindow, "gc-macro-show-browser", "null");
  return BrowserDone{};
}

BrowserResult<std::string> BrowserMacroBridge::url() {
  app::BrowserState* state = app::get_browser_state(app_);
  if (!state) return BrowserFailure{std::string(kTabLockFailed)};
  auto tab = active_tab_record(*state);
  // Having no active tab is not a failure here: the macro gets an empty address. title() follows
  // the same rule.
  return tab ? tab->url : std::string();
}

BrowserResult<std::string> BrowserMacroBridge::title() {
  app::BrowserState* state = app::get_browser_state(app_);
  if (!state) return BrowserFailure{std::string(kTabLockFailed)};
  auto tab = active_tab_record(*state);
  return tab ? tab->title : std::string();
}

BrowserResult<std::vector<app::MacroBrowserTab>> BrowserMacroBridge::tabs() {
  app::BrowserState* state = app::get_browser_state(app_);
  if (!state) return BrowserFailure{std::string(kTabLockFailed)};
  std::vector<app::MacroBrowserTab> tabs;
  // Held until the whole list is copied, so the macro sees the tabs of one moment.
  std::lock_guard lock(state->tabs_mutex);
  tabs.reserve(state->tabs.tabs.size());
  for (const auto& tab : state->tabs.tabs)
    tabs.push_back({tab.id, tab.url, tab.title, tab.gc_code, tab.loading});
  return tabs;
}

BrowserResult<BrowserDone> BrowserMacroBridge::select_tab(std::uint64_t id) {
  return tab_action([&] { select_browser_tab(app_, id); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::close_tab(std::uint64_t id) {
  return tab_action([&] { close_browser_tab(app_, id); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::reload() {
  return tab_action([&] { reload_active_tab(app_); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::back() {
  return tab_action([&] { go_back_active_tab(app_); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::forward() {
  return tab_action([&] { go_forward_active_tab(app_); });
}

BrowserResult<BrowserDone> BrowserMacroBridge::send_to_project_gc(
    const std::vector<std::string>& codes, const std::optional<std::string>& list_name) {
  app_.emit(app::kMainWindow, "gc-macro-show-browser", "null");
  // A name made only of white space is empty after trimming and so falls back to the default, just
  // like a missing name.
  std::string name = list_name ? std::string(util::trim_unicode(*list_name)) : std::string();
  if (name.empty()) name = default_list_name_;
  // The returned optional holds a text only on failure, so an empty one means success.
  if (auto error = start_pgc_vgps_import(app_, name, codes)) return BrowserFailure{std::move(*error)};
  return BrowserDone{};
}

BrowserResult<bool> BrowserMacroBridge::wait_load(std::uint64_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
  // A navigation requested just before may not have marked the tab as loading yet; without this
  // pause the first look could take the old page for the finished one.
  pause(std::chrono::milliseconds(120));
  for (;;) {
    app::BrowserState* state = app::get_browser_state(app_);
    if (!state) return BrowserFailure{std::string(kNoTabOpen)};
    // Fetched again in each round, so the wait follows the active tab if it changes, and ends with
    // a failure once there is none.
    auto tab = active_tab_record(*state);
    if (!tab) return BrowserFailure{std::string(kNoTabOpen)};
    if (!tab->loading) return true;
    // Tested after the loading flag, so a tab that finishes during the last pause still counts as
    // loaded. With the shortest wait of 200 ms the looks come at about 120 and 220 ms, and the
    // second one ends it.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pause(std::chrono::milliseconds(100));
  }
}

BrowserResult<bool> BrowserMacroBridge::wait_selector(const std::string& selector, std::uint64_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
  const std::string probe = selector_probe_script(selector);
  for (;;) {
    auto answer = page_answer(app_, probe, kProbeTimeoutMs);
    // A failed probe counts as "not there yet", since a page in the middle of a navigation may be
    // unable to answer. A macro therefore gets false at the deadline, never the probe's failure
    // text.
    if (auto* value = std::get_if<Json>(&answer); value && value->is_boolean() && value->get<bool>())
      return true;
    // The deadline is checked only between probes, and each probe has its own limit of 3000 ms, so
    // a short wait can last clearly longer than asked for.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pause(std::chrono::milliseconds(200));
  }
}

BrowserResult<std::string> BrowserMacroBridge::text(const std::optional<std::string>& selector) {
  return page_text(app_, text_script(selector.value_or("")));
}

BrowserResult<std::vector<std::string>> BrowserMacroBridge::texts(const std::string& selector) {
  auto answer = page_answer(app_, texts_script(selector), kPageScriptTimeoutMs);
  if (auto* failure = std::get_if<BrowserFailure>(&answer)) return *failure;
  const Json& value = std::get<Json>(answer);
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  texts.reserve(value.size());
  // An entry that is not a string becomes an empty text and is not skipped, so positions in the
  // result still match those in the page's answer.
  for (const Json& item : value) texts.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return texts;
}

BrowserResult<std::string> BrowserMacroBridge::html(const std::optional<std::string>& selector) {
  return page_text(app_, html_script(selector.value_or("")));
}

BrowserResult<std::string> BrowserMacroBridge::attr(const std::string& selector, const std::string& name) {
  return page_text(app_, attr_script(selector, name));
}

BrowserResult<bool> BrowserMacroBridge::click(const std::string& selector) {
  return page_flag(app_, click_script(selector));
}

BrowserResult<bool> BrowserMacroBridge::fill(const std::string& selector, const std::string& value) {
  return page_flag(app_, fill_script(selector, value));
}

BrowserResult<Json> BrowserMacroBridge::eval(const std::string& code) {
  auto body = eval_script(code);
  // Without a script body the page is not contacted and the macro receives null.
  if (!body) return Json(nullptr);
  return page_answer(app_, *body, kEvalTimeoutMs);
}

app::MacroBrowserBridgeFactory macro_browser_bridge_factory() {
  // The bridge keeps a reference to the app handle, so the app must outlive every bridge made
  // here; the list name is moved into the bridge.
  return {[](app::AppHandle& app, std::string default_list_name) -> app::MacroBrowserBridgePtr {
    return std::make_shared<BrowserMacroBridge>(app, std::move(default_list_name));
  }};
}

}  // namespace trevanto::browser
