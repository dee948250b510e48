// Runs a script body in a browser tab's page and waits for its answer: the body is wrapped in the
// answer template, a pending result is registered under a fresh request id, the page evaluates it and
// sends its outcome back as marked title chunks, which the title channel joins and hands over here.
// The calls block their worker thread; never call them on the main thread, which delivers the answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/script_answers.h"

namespace trevanto::browser {

inline constexpr std::string_view kNoTabOpen =
    "Kein Browser-Tab geöffnet. Bitte zuerst browser_open(url) aufrufen.";

// Runs `body` in the tab whose web view has `label`; the JSON value it answers or the error text.
ScriptOutcome run_page_script(app::AppHandle& app, const std::string& label, std::string_view body,
                              std::uint64_t timeout_ms);

// run_page_script in the active tab.
ScriptOutcome run_script_in_active_tab(app::AppHandle& app, std::string_view body, std::uint64_t timeout_ms);

// Drops the pending result of a request, which closes its reply channel.
void remove_pending_script_result(app::BrowserState& state, std::uint64_t request_id);

// The id the next run takes (the counter starts at 1 and is shared by every tab and caller).
std::uint64_t peek_next_script_request_id();

}  // namespace trevanto::browser
