// A scripted stand-in for the browser that the found-Labs run drives: tabs with an address and a loading
// flag, a user who is signed in or not, and log pages that answer the run's scripts like the real pages.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "browser/labs_import.h"
#include "browser/labs_scripts.h"
#include "util/json.h"

namespace trevanto::testing {

// One log page: sections of (adventure title, [(stage title, date text)]).
struct FakeLabsPage {
  // The order of sections and stages is kept in the reader's answer.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
};

// Tells the run's scripts apart by comparing the body with the script constants, and answers from
// the tab map and a page cursor that the next-page script moves. The mutex covers calls from the
// run's thread. The plain settings are written without it, so they must be set before a run
// starts; `signed_in` is atomic and may change during one.
class FakeLabsSite : public browser::LabsDriver {
 public:
  // What a next-page click does on the last page: Stop reports a disabled button, WrapToFirst goes
  // back to page 0, and StayOnLast reports a click though the page stays the same.
  enum class AfterLast { Stop, WrapToFirst, StayOnLast };

  static constexpr const char* kGuid = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";

  // ---- what the test sets ----
  std::atomic<bool> signed_in{true};
  std::string guid = kGuid;
  // When false, the id is given out only on an address containing `/play/search`.
  bool guid_on_start_page = true;
  std::vector<FakeLabsPage> pages;
  AfterLast after_last = AfterLast::Stop;
  // With 2, the first two reads after a click return the old sections and the third returns the
  // new ones.
  int stale_reads_after_click = 0;  // reads that still show the previous page after a click
  std::string lang = "de-DE";
  std::size_t fake_tab_count = 1;
  bool fail_open = false;

  explicit FakeLabsSite(std::uint64_t first_tab) {
    tabs_[first_tab] = {"https://www.geocaching.com/", false};
  }

  // ---- what the test reads ----
  std::vector<std::string> navigations;
  std::vector<std::string> opened;
  std::vector<std::uint64_t> closed;
  std::vector<std::string> evaluated;
  std::atomic<int> reader_runs{0};

  // An unknown id creates a tab with an empty address, since the map's index operator inserts it.
  void set_loading(std::uint64_t id, bool loading) {
    std::lock_guard lock(mutex_);
    tabs_[id].loading = loading;
  }
  // Unlike close_tab, this leaves no entry in `closed`, so a test can tell the two apart.
  void close_from_outside(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    tabs_.erase(id);
  }

  std::optional<browser::LabsTabInfo> find_tab(std::uint64_t tab_id) override {
    std::lock_guard lock(mutex_);
    auto it = tabs_.find(tab_id);
    if (it == tabs_.end()) return std::nullopt;
    return browser::LabsTabInfo{fmt::format("gc-browser-tab-{}", tab_id), it->second.url, it->second.loading};
  }

  // A label without a tab gives an empty address, and an unknown body gives a ScriptFailure.
  browser::ScriptOutcome run_script(const std::string& label, std::string_view body, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    const std::string url = url_of(label);
    if (body == browser::kLabsUserIdScript) {
      bool on_search = url.find("/play/search") != std::string::npos;
      Json id = signed_in && (guid_on_start_page || on_search) ? Json(guid) : Json(nullptr);
      return Json{{"publicGuid", id}, {"href", url}, {"isSignin", !signed_in.load()}};
    }
    if (body == browser::kLabsPageProbeScript)
      return Json{{"href", url},       {"isSignin", false},        {"sectionCount", section_count()},
                  {"hasSelect", true}, {"hasLogsContainer", true}, {"hasSpinner", false}};
    if (body == browser::kLabsPageSizeOpenerScript)
      return Json{
          {"found", true}, {"sectionCount", section_count()}, {"currentValue", 10}, {"hasNextButton", true}};
    if (body == browser::kLabsLargestOptionScript)
      return Json{{"clicked", true}, {"maxValue", 50}, {"itemCount", 3}};
    if (body == browser::kLabsPageSizeProbeScript)
      return Json{{"sectionCount", section_count()}, {"currentValue", 50}, {"hasSpinner", false}};
    if (body == browser::kLabsNextPageScript) {
      // With three pages the first two clicks move on and the third falls to `after_last`. Adding
      // 1 on the left also keeps an empty page list from wrapping below zero.
      if (current_ + 1 < pages.size()) {
        previous_ = current_++;
        stale_left_ = stale_reads_after_click;
        return Json{{"clicked", true}, {"reason", "ok"}, {"count", 2}};
      }
      if (after_last == AfterLast::WrapToFirst) {
        // The stale counter is not set again here, so a wrap shows page 0 without the delay of a
        // normal click.
        previous_ = current_;
        current_ = 0;
        return Json{{"clicked", true}, {"reason", "ok"}, {"count", 2}};
      }
      if (after_last == AfterLast::StayOnLast) return Json{{"clicked", true}, {"reason", "ok"}, {"count", 2}};
      return Json{{"clicked", false}, {"reason", "disabled"}, {"count", 2}};
    }
    if (body == browser::kLabsSectionReaderScript) {
      ++reader_runs;
      // Stale reads affect the reader alone; the probes already count the sections of the new
      // page.
      std::size_t shown = current_;
      if (stale_left_ > 0) {
        --stale_left_;
        shown = previous_;
      }
      return reader_answer(shown);
    }
    return browser::ScriptFailure{"unknown script"};
  }

  std::size_t tab_count() override { return fake_tab_count; }

  std::uint64_t open_new_tab(const browser::Url& url) override {
    std::lock_guard lock(mutex_);
    if (fail_open) throw Error("Hauptfenster nicht gefunden.");
    // One above the highest id in use, so the map must hold at least one tab.
    std::uint64_t id = tabs_.rbegin()->first + 1;
    tabs_[id] = {url.text(), false};
    opened.push_back(url.text());
    return id;
  }
  void close_tab(std::uint64_t tab_id) override {
    std::lock_guard lock(mutex_);
    tabs_.erase(tab_id);
    closed.push_back(tab_id);
  }
  void navigate(std::uint64_t tab_id, const std::string& url) override {
    std::lock_guard lock(mutex_);
    auto it = tabs_.find(tab_id);
    // The throw comes before the address is recorded, so `navigations` lists successful calls
    // only.
    if (it == tabs_.end()) throw Error("Der Browser-Tab wurde geschlossen.");
    it->second.url = url;
    navigations.push_back(url);
  }
  bool eval(const std::string&, const std::string& script) override {
    std::lock_guard lock(mutex_);
    evaluated.push_back(script);
    return true;
  }

 private:
  struct Tab {
    std::string url;
    bool loading = false;
  };

  // Takes no lock, like the two helpers below: run_script already holds `mutex_`, and a std::mutex
  // cannot be locked twice by one thread.
  std::string url_of(const std::string& label) {
    for (const auto& [id, tab] : tabs_)
      if (fmt::format("gc-browser-tab-{}", id) == label) return tab.url;
    return {};
  }
  std::size_t section_count() const { return pages.empty() ? 0 : pages[current_].sections.size(); }
  Json reader_answer(std::size_t index) const {
    Json sections = Json::array();
    // An index past the end, as with no pages at all, gives an empty section list.
    if (index < pages.size()) {
      for (const auto& [title, stages] : pages[index].sections) {
        Json items = Json::array();
        for (const auto& [stage, date] : stages) items.push_back({{"stageTitle", stage}, {"dateText", date}});
        sections.push_back({{"adventureTitle", title}, {"items", items}});
      }
    }
    return Json{{"lang", lang}, {"sections", sections}};
  }

  std::mutex mutex_;
  std::map<std::uint64_t, Tab> tabs_;
  std::size_t current_ = 0;
  std::size_t previous_ = 0;
  int stale_left_ = 0;
};

// Pages of `per_page` sections with one stage each, numbered through all pages.
inline std::vector<FakeLabsPage> numbered_labs_pages(std::size_t count, std::size_t per_page) {
  std::vector<FakeLabsPage> pages(count);
  // Runs on across pages: with two pages of two, the second holds `Abenteuer 2` and `Abenteuer 3`.
  // Titles are thus unique, and a page read twice shows up as repeats.
  std::size_t n = 0;
  for (auto& page : pages)
    for (std::size_t i = 0; i < per_page; ++i, ++n)
      page.sections.push_back(
          {fmt::format("Abenteuer {}", n), {{fmt::format("Station {}", n), "12.03.2024"}}});
  return pages;
}

}  // namespace trevanto::testing
