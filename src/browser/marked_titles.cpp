/*
 * Receives the messages that page scripts send by setting a specially prefixed document title, and
 * hands each to the handler for its marker. Handlers parse the payload first and drop what does
 * not parse; those for the site-specific messages also compare the tab's current host with the
 * expected domain. From there data goes into the tab record, to the main window as events, into
 * background tasks, to the registered job hook, or back to whoever waits for a script's answer.
 * Shared state is reached under separate mutexes, and the order in which they are taken and
 * released matters.
 */
#include "browser/marked_titles.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "app/browser_log.h"
#include "browser/browser_tasks.h"
#include "browser/page_updates.h"
#include "browser/script_answers.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "browser/url.h"
#include "sites/site_addresses.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

// Message kinds passed on to the hook; any other kind is logged and then dropped.
constexpr std::string_view kPgcKinds[] = {"error",           "clicked_vgps",  "not_logged_in",
                                          "creating_list",   "submitted_add", "submitted_create",
                                          "opened_build_gpx"};

// Guards only the hook variable below and is held just long enough to copy or replace it.
std::mutex pgc_hook_mutex;
PgcMessageHook pgc_hook;

// The host of the tab's address, lower-cased; none when the tab is gone or its address has no host.
std::optional<std::string> tab_host(app::BrowserState& state, std::uint64_t tab_id) {
  std::string url;
  {
    // Held only while the address is copied; parsing happens after the tab list is free again.
    std::lock_guard lock(state.tabs_mutex);
    auto it = std::find_if(state.tabs.tabs.begin(), state.tabs.tabs.end(),
                           [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
    if (it == state.tabs.tabs.end()) return std::nullopt;
    url = it->url;
  }
  auto parsed = try_parse_url(url);
  if (!parsed || !parsed->host) return std::nullopt;
  return util::ascii_lower(*parsed->host);
}

bool host_in_domain(const std::optional<std::string>& host, std::string_view domain) {
  if (!host || domain.empty()) return false;
  std::string lower = util::ascii_lower(domain);
  return *host == lower || (host->size() > lower.size() && host->ends_with("." + lower));
}

bool on_geocaching_site(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id) {
  return host_in_domain(tab_host(state, tab_id), sites::sites_of(app).geocaching_domain);
}

bool on_project_gc_site(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id) {
  return host_in_domain(tab_host(state, tab_id), sites::sites_of(app).project_gc_domain);
}

void handle_result_chunk(app::BrowserState& state, std::uint64_t tab_id, std::string_view payload) {
  if (auto chunk = parse_result_chunk(payload)) store_script_result_chunk(state, tab_id, *chunk);
}

void handle_pgc_message(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id,
                        std::string_view payload) {
  auto message = parse_pgc_message(payload);
  if (!message || !on_project_gc_site(app, state, tab_id)) return;
  // Logged before the job is looked at, so messages that arrive without a matching job still leave
  // a trace.
  app::browser_log(state, fmt::format("tab={} pgc message kind={} detail={}", tab_id, message->kind,
                                      debug_option(message->detail)));
  // Stays locked through the hook call, so the job cannot be replaced between the tab check and
  // the hook's work. The hook is thus entered with pgc_job_mutex already held and must not lock it
  // again.
  std::lock_guard lock(state.pgc_job_mutex);
  // Only the tab that the job runs in may drive it; other tabs on the same site are ignored.
  if (!state.pgc_job || state.pgc_job->tab_id != tab_id) return;
  if (std::find(std::begin(kPgcKinds), std::end(kPgcKinds), message->kind) == std::end(kPgcKinds)) return;
  PgcMessageHook hook;
  {
    std::lock_guard hook_lock(pgc_hook_mutex);
    // Called through a copy, so that pgc_hook_mutex is free during the call and the hook could
    // itself use set_pgc_message_hook without a deadlock.
    hook = pgc_hook;
  }
  if (hook) hook(app, state, state.pgc_job, message->kind, message->detail);
}

void handle_user_profile(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id,
                         std::string_view payload) {
  auto profile = parse_user_profile(payload);
  if (!profile || !on_geocaching_site(app, state, tab_id)) return;
  // The log records whether a home position was found, not its coordinates.
  app::browser_log(state, fmt::format("tab={} detected GC user profile: username={} has_home={}", tab_id,
                                      debug_option(profile->username), profile->home_lat.has_value()));
  app.emit(app::kMainWindow, "gc-browser-user-profile", user_profile_event_payload(*profile));
}

void handle_open_tab(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id,
                     std::string_view payload) {
  auto url = try_parse_url(open_tab_address_text(payload));
  if (!url || !url->is_http()) return;
  app::browser_log(state, fmt::format("tab={} hook open_new_tab url={}", tab_id, url->text()));
  // The task gets its own copy of the address, because the local one is gone once this function
  // returns. The app is captured by reference and has to outlive the task.
  spawn_task([&app, url = *url] { open_tab_from_page_task(app, url); });
}

void handle_page_summary(app::AppHandle& app, app::BrowserState& state, std::uint64_t tab_id,
                         std::string_view payload) {
  if (!on_geocaching_site(app, state, tab_id)) return;
  PageScrapeResult result = parse_page_summary(payload);
  app::browser_log(state, fmt::format("tab={} scraped page info: {}", tab_id, debug_text(result)));
  // Has to come before the event, so that a listener that reads the tabs in response finds the new
  // values. The result is not checked: the event and the updates below go out even if the tab has
  // just been closed.
  apply_page_summary(state, tab_id, result);
  emit_tabs_changed(app);
  // Without a cache code there is nothing to attach the value to, so no update is started.
  if (result.favorite && result.favorite->gc_code)
    spawn_favorite_update(app, *result.favorite->gc_code, result.favorite->favorite_points);
  if (result.personal_note && result.personal_note->gc_code)
    spawn_personal_note_update(app, *result.personal_note->gc_code, result.personal_note->personal_note);
}

}  // namespace

// Collects the chunks of one script answer in any order and delivers the joined text once the last
// gap is filled. With a total of 3 and arrivals 2, 0, 1, nothing happens until chunk 1 is there;
// then the text is joined in the order 0, 1, 2.
void store_script_result_chunk(app::BrowserState& state, std::uint64_t tab_id, const ResultChunk& chunk) {
  // Checked before anything is allocated, because the slot list below is sized from this number.
  if (chunk.total > kMaxResultChunks) return;
  std::function<void(app::ScriptReplyMessage)> reply;
  std::string joined;
  {
    std::lock_guard lock(state.pending_script_results_mutex);
    auto it = state.pending_script_results.find(chunk.id);
    if (it == state.pending_script_results.end()) return;
    app::PendingScriptResult& pending = it->second;
    // An answer is accepted only from the tab that the script was sent to.
    if (pending.tab_id != tab_id) return;
    if (chunk.index >= chunk.total) return;
    // The first chunk fixes the number of slots; totals in later chunks do not change it.
    if (pending.total == 0) {
      pending.total = chunk.total;
      pending.chunks.assign(static_cast<std::size_t>(chunk.total), std::nullopt);
    }
    // Compared with the slots and not with the chunk's own total, which may differ: after a first
    // total of 3, chunk 4 of a claimed 5 is ignored. A repeated index overwrites its slot.
    if (chunk.index < pending.chunks.size())
      pending.chunks[static_cast<std::size_t>(chunk.index)] = chunk.text;
    if (pending.total == 0 || !std::all_of(pending.chunks.begin(), pending.chunks.end(),
                                           [](const auto& slot) { return slot.has_value(); }))
      return;
    std::size_t size = 0;
    for (const auto& slot : pending.chunks) size += slot->size();
    joined.reserve(size);
    for (const auto& slot : pending.chunks) joined += *slot;
    // Taken out and erased under the lock, so the reply can run only once and a late duplicate
    // finds no entry.
    reply = std::move(pending.reply);
    state.pending_script_results.erase(it);
  }
  // Called after the lock is released, so the receiver may use the pending results itself.
  if (reply) reply(app::ScriptReplyMessage{false, std::move(joined)});
}

void set_pgc_message_hook(PgcMessageHook hook) {
  std::lock_guard lock(pgc_hook_mutex);
  // An empty hook switches the forwarding off, as the handler tests it before the call.
  pgc_hook = std::move(hook);
}

bool apply_page_summary(app::BrowserState& state, std::uint64_t tab_id, const PageScrapeResult& result) {
  std::lock_guard lock(state.tabs_mutex);
  auto it = std::find_if(state.tabs.tabs.begin(), state.tabs.tabs.end(),
                         [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
  if (it == state.tabs.tabs.end()) return false;
  // All five fields are overwritten, also with empty values, so nothing from the previously shown
  // page lingers in the record.
  it->gc_code = result.gc_code;
  it->quick_add_kind = result.quick_add_kind;
  it->has_gpx_download = result.has_gpx_download;
  it->favorite_snapshot = result.favorite;
  it->personal_note_snapshot = result.personal_note;
  return true;
}

// The return value tells the caller whether the title was a message: false means an ordinary title
// to show. A title with the prefix is consumed even when its marker is unknown, its payload is
// unusable or there is no browser state, so that it never shows up as a tab's title.
bool handle_marked_title(app::AppHandle& app, std::uint64_t tab_id, const std::string& title) {
  std::string_view text = title;
  if (!text.starts_with(kMarkerPrefix)) return false;
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return true;
  if (text.starts_with(kMacroResultMarker)) {
    handle_result_chunk(*state, tab_id, text.substr(kMacroResultMarker.size()));
  } else if (text.starts_with(kPgcMarker)) {
    handle_pgc_message(app, *state, tab_id, text.substr(kPgcMarker.size()));
  } else if (text.starts_with(kUserProfileMarker)) {
    handle_user_profile(app, *state, tab_id, text.substr(kUserProfileMarker.size()));
  } else if (text.starts_with(kOpenTabMarker)) {
    handle_open_tab(app, *state, tab_id, text.substr(kOpenTabMarker.size()));
  } else if (text.starts_with(kPageMarker)) {
    handle_page_summary(app, *state, tab_id, text.substr(kPageMarker.size()));
  }
  return true;
}

}  // namespace trevanto::browser
