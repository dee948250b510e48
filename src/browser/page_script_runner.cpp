#include "browser/page_script_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "app/browser_log.h"
#include "browser/tab_state.h"

namespace trevanto::browser {

namespace {

std::atomic<std::uint64_t> next_request_id{1};

// The tab whose web view has the label.
std::optional<std::uint64_t> tab_with_label(app::BrowserState& state, const std::string& label) {
  std::lock_guard lock(state.tabs_mutex);
  auto it = std::find_if(state.tabs.tabs.begin(), state.tabs.tabs.end(),
                         [&](const app::BrowserTab& tab) { return tab.label == label; });
  if (it == state.tabs.tabs.end()) return std::nullopt;
  return it->id;
}

}  // namespace

std::uint64_t peek_next_script_request_id() { return next_request_id.load(); }

void remove_pending_script_result(app::BrowserState& state, std::uint64_t request_id) {
  app::PendingScriptResult dropped;
  {
    std::lock_guard lock(state.pending_script_results_mutex);
    auto it = state.pending_script_results.find(request_id);
    if (it == state.pending_script_results.end()) return;
    dropped = std::move(it->second);
    state.pending_script_results.erase(it);
  }
  // `dropped` goes out of scope here, outside the lock, closing its channel.
}

ScriptOutcome run_page_script(app::AppHandle& app, const std::string& label, std::string_view body,
                              std::uint64_t timeout_ms) {
  static constexpr std::string_view kNotFound = "Aktiver Browser-Tab wurde nicht gefunden.";
  app::BrowserViews* views = app.browser_views();
  app::BrowserState* state = app::get_browser_state(app);
  if (!views || !state || !views->has_view(label)) return ScriptFailure{std::string(kNotFound)};
  auto tab_id = tab_with_label(*state, label);
  if (!tab_id) return ScriptFailure{std::string(kNotFound)};

  const std::uint64_t id = next_request_id.fetch_add(1);
  auto reply = std::make_shared<std::promise<app::ScriptReplyMessage>>();
  std::future<app::ScriptReplyMessage> answer = reply->get_future();
  {
    app::PendingScriptResult pending;
    pending.reply = [reply](app::ScriptReplyMessage message) {
      try {
        reply->set_value(std::move(message));
      } catch (const std::future_error&) {
        // Answered already.
      }
    };
    pending.tab_id = *tab_id;
    std::lock_guard lock(state->pending_script_results_mutex);
    state->pending_script_results.insert_or_assign(id, std::move(pending));
  }
  // The runner keeps only the receiving end: once the record is gone, the channel is closed.
  reply.reset();

  if (auto error = views->eval_script(label, build_page_script(id, body))) {
    remove_pending_script_result(*state, id);
    return ScriptFailure{fmt::format("JavaScript-Ausführung fehlgeschlagen: {}", *error)};
  }
  // A wait beyond a day is a day: the deadline must not overflow the clock.
  const auto wait = std::chrono::milliseconds(std::min<std::uint64_t>(timeout_ms, 86'400'000));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string timeout_text =
      fmt::format("Zeitüberschreitung beim Warten auf Browser-Antwort ({} ms).", timeout_ms);
  if (answer.wait_until(deadline) != std::future_status::ready) {
    remove_pending_script_result(*state, id);
    return ScriptFailure{timeout_text};
  }
  app::ScriptReplyMessage message;
  try {
    message = answer.get();
  } catch (const std::future_error&) {  // the channel closed without a message
    remove_pending_script_result(*state, id);
    return ScriptFailure{timeout_text};
  }
  if (message.is_error) return ScriptFailure{std::move(message.text)};
  return script_outcome_from_joined(message.text);
}

ScriptOutcome run_script_in_active_tab(app::AppHandle& app, std::string_view body, std::uint64_t timeout_ms) {
  app::BrowserState* state = app::get_browser_state(app);
  auto active = state ? active_tab(*state) : std::nullopt;
  if (!active) return ScriptFailure{std::string(kNoTabOpen)};
  return run_page_script(app, active->second, body, timeout_ms);
}

}  // namespace trevanto::browser
