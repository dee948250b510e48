#include "browser/labs_import.h"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "app/error_log.h"
#include "browser/browser_area.h"
#include "browser/browser_tasks.h"
#include "browser/labs_scripts.h"
#include "browser/page_load.h"
#include "browser/page_script_runner.h"
#include "browser/tab_operations.h"
#include "sites/labs/labs_pages.h"
#include "sites/labs/labs_save.h"
#include "sites/site_addresses.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

using Clock = std::chrono::steady_clock;
namespace labs = sites::labs;
using labs::FoundLabEntry;

std::atomic<std::uint64_t> next_labs_job_id{1};

app::BrowserState& browser_state_of(app::AppHandle& app) {
  auto* state = app::get_browser_state(app);
  if (!state) throw Error("state BrowserState is not managed");
  return *state;
}

std::uint64_t elapsed_ms(Clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

[[noreturn]] void cancelled() { throw Error(std::string(kLabsCancelled)); }

// Checks the flag, then sleeps in steps of 100 ms with the flag checked after every step.
void pause(const std::atomic<bool>& cancel, std::uint64_t ms) {
  if (cancel.load()) cancelled();
  while (ms > 0) {
    std::uint64_t step = std::min<std::uint64_t>(100, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    ms -= step;
    if (cancel.load()) cancelled();
  }
}

void sleep_or_cancel(const std::atomic<bool>& cancel, std::uint64_t ms) {
  if (!sleep_cancellable(cancel, ms)) cancelled();
}

// A count of a script answer: a non-negative integer, else 0.
std::uint64_t count_of(const Json& value, const char* key) {
  if (!value.is_object()) return 0;
  auto it = value.find(key);
  if (it == value.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) return it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : 0;
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d >= 0 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return static_cast<std::uint64_t>(d);
  }
  return 0;
}

bool flag_of(const Json& value, const char* key) {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

std::string text_of(const Json& value, const char* key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string json_text(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key)) return "null";
  return dump_json(value.at(key));
}

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return "<unset>";
  std::string text(value);
  if (util::valid_utf8_prefix(text).invalid) return "<unset>";
  return text;
}

// The script's value, or the runner's error text thrown.
Json script_or_fail(LabsDriver& driver, const std::string& label, std::string_view body,
                    std::uint64_t timeout) {
  ScriptOutcome outcome = driver.run_script(label, body, timeout);
  if (auto* failure = std::get_if<ScriptFailure>(&outcome)) throw Error(failure->text);
  return std::get<Json>(std::move(outcome));
}

// A probe's value; a failure counts as an empty answer.
Json probe(LabsDriver& driver, const std::string& label, std::string_view body, std::uint64_t timeout,
           std::string* error = nullptr) {
  ScriptOutcome outcome = driver.run_script(label, body, timeout);
  if (auto* failure = std::get_if<ScriptFailure>(&outcome)) {
    if (error) *error = failure->text;
    return Json::object();
  }
  return std::get<Json>(std::move(outcome));
}

void send(app::AppHandle& app, const char* stage, std::uint64_t pages = 0, std::uint64_t scraped = 0) {
  LabsStatus status;
  status.active = true;
  status.stage = stage;
  status.pages_visited = pages;
  status.scraped = scraped;
  emit_labs_status(app, status);
}

void wait_if_tab_loading(app::BrowserState& state, LabsDriver& driver, std::uint64_t tab_id,
                         const std::atomic<bool>& cancel, const LabsTiming& timing) {
  auto tab = driver.find_tab(tab_id);
  if (tab && tab->loading) wait_for_tab_ready(state, driver, tab_id, cancel, timing.loading_tab_wait, timing);
}

// A user id as the site writes it: 8, 4, 4, 4 and 12 hexadecimal digits joined by "-". The id becomes
// part of an address, so a page's answer that is anything else is not taken.
bool is_public_guid(std::string_view text) {
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::size_t pos = 0;
  for (std::size_t g = 0; g < 5; ++g) {
    if (g > 0) {
      if (pos >= text.size() || text[pos] != '-') return false;
      ++pos;
    }
    for (std::size_t i = 0; i < kGroups[g]; ++i, ++pos)
      if (pos >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos]))) return false;
  }
  return pos == text.size();
}

std::string login_timeout_text(const sites::SiteAddresses& sites) {
  return fmt::format("Zeitüberschreitung beim Warten auf die {}-Anmeldung (publicGuid nicht gefunden).",
                     sites.display_name);
}

// The start page address with another path.
std::string site_page(const std::string& start, std::string_view path) {
  auto parsed = parse_url(start);
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige URL '{}': {}", start, *error);
  Url url = std::get<Url>(std::move(parsed));
  url.path = std::string(path);
  url.query.reset();
  url.fragment.reset();
  return url.text();
}

class AppLabsDriver : public LabsDriver {
 public:
  explicit AppLabsDriver(app::AppHandle& app) : app_(app) {}

  std::optional<LabsTabInfo> find_tab(std::uint64_t tab_id) override {
    return find_browser_tab(browser_state_of(app_), tab_id);
  }
  ScriptOutcome run_script(const std::string& label, std::string_view body,
                           std::uint64_t timeout_ms) override {
    return run_page_script(app_, label, body, timeout_ms);
  }
  std::size_t tab_count() override {
    auto& state = browser_state_of(app_);
    std::lock_guard lock(state.tabs_mutex);
    return state.tabs.tabs.size();
  }
  std::uint64_t open_new_tab(const Url& url) override { return browser::open_new_tab(app_, url, true); }
  void close_tab(std::uint64_t tab_id) override { close_browser_tab(app_, tab_id); }
  void navigate(std::uint64_t tab_id, const std::string& url) override {
    navigate_job_tab(app_, tab_id, url);
  }
  bool eval(const std::string& label, const std::string& script) override {
    app::BrowserViews* views = app_.browser_views();
    if (!views || !views->has_view(label)) return false;
    views->eval_script(label, script);
    return true;
  }

 private:
  app::AppHandle& app_;
};

}  // namespace

std::unique_ptr<LabsDriver> make_app_labs_driver(app::AppHandle& app) {
  return std::make_unique<AppLabsDriver>(app);
}

// ---- status, sleeps and tab waits ----

std::string labs_status_payload(const LabsStatus& status) {
  OrderedJson payload;
  payload["active"] = status.active;
  payload["stage"] = status.stage;
  payload["pagesVisited"] = status.pages_visited;
  payload["scrapedCount"] = status.scraped;
  payload["importedCount"] = status.imported;
  payload["skippedCount"] = status.skipped;
  payload["error"] = status.error ? OrderedJson(*status.error) : OrderedJson(nullptr);
  return dump_json(payload);
}

void emit_labs_status(app::AppHandle& app, const LabsStatus& status) {
  if (status.error) app::app_log("browser.labs", *status.error);
  try {
    app.emit(app::kMainWindow, kLabsStatusEvent, labs_status_payload(status));
  } catch (const std::exception&) {
    // A status that cannot be sent is lost.
  }
}

bool sleep_cancellable(const std::atomic<bool>& cancel, std::uint64_t ms) {
  std::uint64_t slept = 0;
  while (slept < ms) {
    if (cancel.load()) return false;
    std::uint64_t slice = std::min<std::uint64_t>(100, ms - slept);
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    slept += slice;
  }
  return !cancel.load();
}

std::optional<LabsTabInfo> find_browser_tab(app::BrowserState& state, std::uint64_t tab_id) {
  std::lock_guard lock(state.tabs_mutex);
  for (const auto& tab : state.tabs.tabs)
    if (tab.id == tab_id) return LabsTabInfo{tab.label, tab.url, tab.loading, unreachable_site_text(tab)};
  return std::nullopt;
}

ReadyTab wait_for_tab_ready(app::BrowserState& state, LabsDriver& driver, std::uint64_t tab_id,
                            const std::atomic<bool>& cancel, std::uint64_t timeout_ms,
                            const LabsTiming& timing) {
  if (cancel.load()) cancelled();
  const auto start = Clock::now();
  int ready_polls = 0;
  while (true) {
    auto tab = driver.find_tab(tab_id);
    if (!tab) throw Error("Der Browser-Tab wurde geschlossen.");
    if (tab->unreachable && !tab->loading) throw Error(*tab->unreachable);
    bool ready = !tab->loading && !tab->url.empty() && tab->url != "about:blank";
    ready_polls = ready ? ready_polls + 1 : 0;
    if (ready_polls >= 3) return {tab->label, tab->url};
    if (elapsed_ms(start) >= timeout_ms) {
      if (tab->loading)
        app::browser_log(state, fmt::format("labs import wait_for_tab_ready timed out after {} ms (tab={} "
                                            "loading=true url={})",
                                            timeout_ms, tab_id, tab->url));
      return {tab->label, tab->url};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(timing.poll));
    if (cancel.load()) cancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(timing.poll_extra));
    if (cancel.load()) cancelled();
  }
}

// ---- the run ----

LabsRunResult run_labs_import(app::AppHandle& app, std::uint64_t job_id, const CancelFlag& cancel_flag,
                              LabsDriver& driver, const LabsTiming& timing) {
  auto& state = browser_state_of(app);
  const auto& sites = sites::sites_of(app);
  const std::atomic<bool>& cancel = *cancel_flag;
  auto log = [&](const std::string& line) { app::browser_log(state, line); };

  // 1. Bind the tab.
  std::uint64_t tab_id = 0;
  {
    const auto start = Clock::now();
    while (true) {
      if (cancel.load()) cancelled();
      std::optional<std::uint64_t> bound;
      {
        std::lock_guard lock(state.labs_job_mutex);
        if (!state.labs_job || state.labs_job->job_id != job_id) cancelled();
        bound = state.labs_job->tab_id;
      }
      if (bound) {
        tab_id = *bound;
        break;
      }
      if (elapsed_ms(start) > timing.bind_timeout)
        throw Error("Browser-Tab konnte nicht initialisiert werden.");
      pause(cancel, timing.poll);
      pause(cancel, timing.poll_extra);
    }
    log(fmt::format("labs import worker bound to tab={}", tab_id));
    log(fmt::format("labs import linux env: XDG_SESSION_TYPE={} WEBKIT_DISABLE_DMABUF_RENDERER={}",
                    env_text("XDG_SESSION_TYPE"), env_text("WEBKIT_DISABLE_DMABUF_RENDERER")));
  }

  // 2. The signed-in user's public id.
  std::string user_id;
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing.login_timeout);
    bool search_tried = false;
    bool waiting_shown = false;
    while (true) {
      ReadyTab tab = wait_for_tab_ready(state, driver, tab_id, cancel, timing.user_tab_wait, timing);
      pause(cancel, timing.after_tab_wait);
      ScriptOutcome outcome = driver.run_script(tab.label, kLabsUserIdScript, 12000);
      if (auto* failure = std::get_if<ScriptFailure>(&outcome)) {
        log(fmt::format("labs publicGuid eval retry after error: {}", failure->text));
        if (Clock::now() >= deadline) throw Error(login_timeout_text(sites));
        pause(cancel, timing.retry);
        continue;
      }
      const Json& answer = std::get<Json>(outcome);
      std::string guid(util::trim_unicode(text_of(answer, "publicGuid")));
      if (!guid.empty() && !is_public_guid(guid)) {
        log(fmt::format("labs import ignored a publicGuid that is no user id: {}", json_string(guid)));
        guid.clear();
      }
      if (!guid.empty()) {
        user_id = guid;
        break;
      }
      std::string url = util::ascii_lower(tab.url);
      if (!flag_of(answer, "isSignin") && !search_tried &&
          url.find(util::ascii_lower(sites.geocaching_domain)) != std::string::npos &&
          url.find("/play/search") == std::string::npos) {
        pause(cancel, timing.step_gap_first);
        pause(cancel, timing.step_gap_second);
        log("labs import: publicGuid not on start page, trying /play/search");
        driver.navigate(tab_id, site_page(sites.geocaching_start, "/play/search"));
        search_tried = true;
        continue;
      }
      if (!waiting_shown) {
        send(app, "waiting_login");
        waiting_shown = true;
      }
      if (Clock::now() >= deadline) throw Error(login_timeout_text(sites));
      pause(cancel, timing.retry);
    }
  }

  // 3. The log page in a fresh tab.
  log(fmt::format("labs import extracted publicGuid={}", user_id));
  pause(cancel, timing.step_gap_first);
  pause(cancel, timing.step_gap_second);
  const std::string logs_address = fmt::format("{}logs/index/{}", sites.labs_start, user_id);
  send(app, "loading_labs");
  log(fmt::format("labs import navigating to {}", logs_address));
  auto parsed = parse_url(logs_address);
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige URL '{}': {}", logs_address, *error);
  {
    // At the tab limit a new tab would load into the user's active tab: keep to the job's own tab.
    std::optional<std::string> fresh_failure;
    std::uint64_t fresh = 0;
    if (driver.tab_count() >= kMaxTabs) {
      fresh_failure = fmt::format("Maximal {} Browser-Tabs gleichzeitig möglich.", kMaxTabs);
    } else {
      try {
        fresh = driver.open_new_tab(std::get<Url>(parsed));
      } catch (const std::exception& error) {
        fresh_failure = error.what();
      }
    }
    if (fresh_failure) {
      log(fmt::format("labs import fresh Linux tab failed ({}), falling back to navigate_job_tab",
                      *fresh_failure));
      driver.navigate(tab_id, logs_address);
    } else if (fresh != tab_id) {
      log(fmt::format("labs import opened fresh Linux tab={} for {} (replacing tab={})", fresh, logs_address,
                      tab_id));
      {
        std::lock_guard lock(state.labs_job_mutex);
        if (state.labs_job && state.labs_job->job_id == job_id) {
          state.labs_job->tab_id = fresh;
          state.labs_job->own_tab = true;
        }
      }
      try {
        driver.close_tab(tab_id);
      } catch (const std::exception&) {
        // The old tab may be gone already.
      }
      tab_id = fresh;
    }
  }

  // 4. Wait for the log page.
  std::string label;
  std::uint64_t reached_sections = 0;
  bool reached_select = false;
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing.page_timeout);
    const std::string logs_marker = util::ascii_lower(sites.labs_host) + "/logs/";
    bool assign_tried = false;
    bool waiting_shown = false;
    while (true) {
      ReadyTab tab = wait_for_tab_ready(state, driver, tab_id, cancel, timing.page_tab_wait, timing);
      label = tab.label;
      pause(cancel, timing.after_tab_wait);
      std::string error;
      Json answer = probe(driver, label, kLabsPageProbeScript, 12000, &error);
      if (!error.empty()) log(fmt::format("labs import Step 2 eval error on tab={}: {}", tab_id, error));
      const bool is_signin = flag_of(answer, "isSignin");
      const std::string href = text_of(answer, "href");
      const std::string lower_href = util::ascii_lower(href);
      if (!is_signin && lower_href.find(logs_marker) != std::string::npos) {
        reached_sections = count_of(answer, "sectionCount");
        reached_select = flag_of(answer, "hasSelect");
        break;
      }
      log(fmt::format(
          "labs import Step 2 not ready yet: tab={} is_signin={} href='{}' sections={} has_select={}", tab_id,
          is_signin, href, count_of(answer, "sectionCount"), flag_of(answer, "hasSelect")));
      bool wait = false;
      if (is_signin || assign_tried || href.empty()) {
        wait = true;
      } else if (lower_href.find(util::ascii_lower(sites.labs_host)) != std::string::npos ||
                 lower_href.find("/account/") != std::string::npos ||
                 lower_href.find("oauth") != std::string::npos) {
        assign_tried = false;
        wait = true;
      } else {
        const std::string quoted = json_string(logs_address);
        log(fmt::format("labs import Step 2 retrying navigation via window.location.assign({})", quoted));
        bool sent = driver.eval(label, fmt::format("window.location.assign({});", quoted));
        assign_tried = true;
        if (sent) {
          sleep_or_cancel(cancel, timing.after_assign);
          continue;
        }
        wait = true;
      }
      if (wait) {
        if (!waiting_shown) {
          send(app, "waiting_login");
          waiting_shown = true;
        }
        if (Clock::now() >= deadline) throw Error("Adventure-Lab-Logs-Seite konnte nicht geladen werden.");
        pause(cancel, timing.retry);
      }
    }
  }

  // 5. The page's content, when the reached page showed neither sections nor the page-size control.
  if (reached_sections == 0 && !reached_select) {
    const auto start = Clock::now();
    bool spinner_missing = false;
    Clock::time_point spinner_gone = start;
    while (elapsed_ms(start) < timing.content_limit) {
      sleep_or_cancel(cancel, timing.content_poll);
      Json answer = probe(driver, label, kLabsPageProbeScript, 10000);
      std::uint64_t sections = count_of(answer, "sectionCount");
      bool select = flag_of(answer, "hasSelect");
      if (sections > 0 || select) {
        log(fmt::format("labs import Step 2 SPA hydrated after {} ms: sections={} has_select={}",
                        elapsed_ms(start), sections, select));
        break;
      }
      if (flag_of(answer, "hasSpinner")) {
        spinner_missing = false;
        continue;
      }
      if (!spinner_missing) {
        spinner_missing = true;
        spinner_gone = Clock::now();
      }
      if (elapsed_ms(spinner_gone) >= timing.content_settle) {
        log("labs import Step 2 SPA settled with 0 sections (no spinner)");
        break;
      }
    }
  }

  // 6. The largest page size.
  send(app, "configuring_page_size");
  {
    Json opener = script_or_fail(driver, label, kLabsPageSizeOpenerScript, 10000);
    const bool found = flag_of(opener, "found");
    const std::uint64_t before_sections = count_of(opener, "sectionCount");
    const bool has_next = flag_of(opener, "hasNextButton");
    log(fmt::format(
        "labs import #logs-per-page-select found={} before_sections={} before_size={} has_next={}", found,
        before_sections, json_text(opener, "currentValue"), has_next));
    if (found) {
      sleep_or_cancel(cancel, timing.before_picker);
      Json picked = script_or_fail(driver, label, kLabsLargestOptionScript, 10000);
      log(fmt::format("labs import selected max page size: {}", json_text(picked, "maxValue")));
      sleep_or_cancel(cancel, timing.after_picker);
      wait_if_tab_loading(state, driver, tab_id, cancel, timing);
      const std::uint64_t target = count_of(picked, "maxValue");
      if (flag_of(picked, "clicked") && target > count_of(opener, "currentValue")) {
        const auto start = Clock::now();
        std::optional<std::uint64_t> last_candidate;
        while (elapsed_ms(start) < timing.content_limit) {
          Json seen = probe(driver, label, kLabsPageSizeProbeScript, 10000);
          const std::uint64_t now_sections = count_of(seen, "sectionCount");
          const bool spinner = flag_of(seen, "hasSpinner");
          bool candidate = !spinner && (now_sections >= target || now_sections > before_sections);
          if (!has_next && !spinner && elapsed_ms(start) >= timing.size_no_next) candidate = true;
          if (candidate && last_candidate == now_sections) {
            log(fmt::format("labs import page size rendered: {} -> {} sections (target={})", before_sections,
                            now_sections, target));
            break;
          }
          last_candidate = candidate ? std::optional<std::uint64_t>(now_sections) : std::nullopt;
          sleep_or_cancel(cancel, timing.size_poll);
        }
      }
    }
  }

  // 7. Read the pages.
  std::vector<FoundLabEntry> entries;
  std::uint64_t page_counter = 0;
  std::uint64_t pages_visited = 0;
  std::optional<std::string> previous_signature;
  std::optional<std::string> first_section_signature;
  auto read_page = [&] {
    return labs::parse_labs_page(script_or_fail(driver, label, kLabsSectionReaderScript, 15000));
  };
  while (true) {
    if (cancel.load()) cancelled();
    labs::LabsPage page = read_page();
    ++page_counter;
    if (previous_signature) {
      for (int i = 0; i < timing.max_rereads; ++i) {
        if (!page.sections.empty() && labs::labs_page_signature(page.sections) != *previous_signature) break;
        sleep_or_cancel(cancel, timing.reread);
        page = read_page();
      }
    }
    if (page.sections.empty()) {
      log(fmt::format("labs import page {} has 0 sections; stopping", page_counter));
      break;
    }
    const std::string signature = labs::labs_page_signature(page.sections);
    if (first_section_signature &&
        labs::labs_section_signature(page.sections.front()) == *first_section_signature) {
      log(fmt::format("labs import wrapped back to initial section on page {}; stopping cleanly",
                      page_counter));
      break;
    }
    if (previous_signature && signature == *previous_signature) {
      log(fmt::format("labs import page {} identical to previous page; stopping cleanly", page_counter));
      break;
    }
    if (!first_section_signature)
      first_section_signature = labs::labs_section_signature(page.sections.front());
    previous_signature = signature;
    std::size_t added = 0;
    for (const auto& section : page.sections) {
      for (const auto& stage : section.stages) {
        auto name = labs::labs_entry_name(section.adventure_title, stage.stage_title);
        if (!name) continue;
        entries.push_back({std::move(*name), labs::found_date_of(stage.date_text, page.lang)});
        ++added;
      }
    }
    ++pages_visited;
    log(fmt::format("labs import page {}: {} sections, {} stages (total={})", pages_visited,
                    page.sections.size(), added, entries.size()));
    send(app, "scraping", pages_visited, entries.size());
    sleep_or_cancel(cancel, timing.before_click);
    Json click = script_or_fail(driver, label, kLabsNextPageScript, 10000);
    log(fmt::format("labs import next button click: {}", dump_json(click)));
    if (!flag_of(click, "clicked")) break;
    sleep_or_cancel(cancel, timing.after_click);
    wait_if_tab_loading(state, driver, tab_id, cancel, timing);
    if (page_counter >= timing.max_pages) break;
  }

  // 8. Save.
  send(app, "saving", pages_visited, entries.size());
  auto* app_state = app::get_app_state(app);
  if (!app_state) throw Error("Datenbank-Sperre fehlgeschlagen");
  labs::LabsImportSummary summary;
  {
    std::lock_guard lock(app_state->mutex);
    summary = labs::save_found_labs(app_state->record, entries, entries.size(), pages_visited);
  }
  return {summary.pages_visited, summary.scraped, summary.imported, summary.skipped};
}

// ---- the task and the commands ----

void run_labs_import_task(app::AppHandle& app, std::uint64_t job_id, const CancelFlag& cancel) {
  auto& state = browser_state_of(app);
  std::optional<LabsRunResult> result;
  std::string error;
  try {
    if (const auto* environment = app.states().find<LabsRunEnvironment>()) {
      auto driver = environment->driver ? environment->driver(app) : make_app_labs_driver(app);
      result = run_labs_import(app, job_id, cancel, *driver, environment->timing);
    } else {
      auto driver = make_app_labs_driver(app);
      result = run_labs_import(app, job_id, cancel, *driver, LabsTiming{});
    }
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  std::optional<std::uint64_t> own_tab;
  {
    std::lock_guard lock(state.labs_job_mutex);
    if (state.labs_job && state.labs_job->job_id == job_id) {
      if (state.labs_job->own_tab) own_tab = state.labs_job->tab_id;
      state.labs_job.reset();
    }
  }
  LabsStatus status;
  if (result) {
    app::browser_log(state,
                     fmt::format("labs import finished: pages={} scraped={} imported={} skipped={}",
                                 result->pages_visited, result->scraped, result->imported, result->skipped));
    status.stage = "done";
    status.pages_visited = result->pages_visited;
    status.scraped = result->scraped;
    status.imported = result->imported;
    status.skipped = result->skipped;
  } else if (error == kLabsCancelled) {
    app::browser_log(state, "labs import cancelled");
    status.stage = "cancelled";
  } else {
    app::browser_log(state, fmt::format("labs import error: {}", error));
    status.stage = "error";
    status.error = error;
  }
  emit_labs_status(app, status);
  if (status.stage == "error" && own_tab) close_failed_job_tab(app, *own_tab);
}

namespace {

void gc_browser_start_labs_import(app::AppHandle& app) {
  auto& state = browser_state_of(app);
  {
    auto* app_state = app::get_app_state(app);
    if (!app_state) throw Error("Datenbank-Sperre fehlgeschlagen");
    std::lock_guard lock(app_state->mutex);
    if (!app::active_connection(app_state->record))
      throw Error("Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  }
  const auto& sites = sites::sites_of(app);
  auto parsed = parse_url(sites.geocaching_start);
  if (auto* error = std::get_if<std::string>(&parsed))
    fail("Ungültige {}-URL: {}", sites.display_name, *error);
  const Url start = std::get<Url>(std::move(parsed));

  app::browser_log(state, "starting Found Adventure Labs browser import");
  app::LabsImportJob job;
  job.job_id = next_labs_job_id.fetch_add(1);
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  LabsStatus opening;
  opening.active = true;
  opening.stage = "opening";
  emit_labs_status(app, opening);

  bool any_tab = false;
  {
    std::lock_guard slot(state.labs_job_mutex);
    if (state.labs_job) state.labs_job->cancel->store(true);
    state.labs_job = job;
    std::lock_guard tabs(state.tabs_mutex);
    any_tab = !state.tabs.tabs.empty();
  }
  if (any_tab) {
    const JobTab tab = open_job_tab(app, start);
    std::lock_guard slot(state.labs_job_mutex);
    if (state.labs_job && state.labs_job->job_id == job.job_id) {
      state.labs_job->tab_id = tab.id;
      state.labs_job->own_tab = tab.opened;
    }
  } else {
    set_pending_start_url(state, start);
  }
  spawn_thread([&app, id = job.job_id, cancel = job.cancel] { run_labs_import_task(app, id, cancel); });
}

void gc_browser_cancel_labs_import(app::AppHandle& app) {
  auto* state = app::get_browser_state(app);
  if (!state) return;
  std::optional<app::LabsImportJob> job;
  {
    std::lock_guard lock(state->labs_job_mutex);
    job = std::exchange(state->labs_job, std::nullopt);
  }
  if (!job) return;
  app::browser_log(*state, "Found Adventure Labs import cancelled by user");
  job->cancel->store(true);
  LabsStatus status;
  status.stage = "cancelled";
  emit_labs_status(app, status);
}

}  // namespace

void cancel_labs_job_for_exit(app::BrowserState& state) {
  std::lock_guard lock(state.labs_job_mutex);
  if (state.labs_job) state.labs_job->cancel->store(true);
}

void register_labs_commands(app::Dispatcher& dispatcher) {
  const app::Answer null_answer(Json(nullptr));
  dispatcher.add("gc_browser_start_labs_import", app::Mode::Async, [null_answer](app::Call& call) {
    app::arg_state<app::BrowserState>(call, "BrowserState");
    gc_browser_start_labs_import(*call.app);
    return null_answer;
  });
  dispatcher.add("gc_browser_cancel_labs_import", app::Mode::Async, [null_answer](app::Call& call) {
    gc_browser_cancel_labs_import(*call.app);
    return null_answer;
  });
}

}  // namespace trevanto::browser
