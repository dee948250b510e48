// A headless application with fake tab web views, the browser's state, a cache database and the debug log,
// for the tests of the title-message channel, the page-script runner and the macro bridge. A test adds
// tabs directly; each tab's title callback goes to the channel as in the real window, and `answer` plays
// the page side of the runner's template.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/app_state.h"
#include "app/managed_states.h"
#include "browser/browser_tasks.h"
#include "browser/script_answers.h"
#include "browser/tab_state.h"
#include "browser/title_channel.h"
#include "db/schema.h"
#include "support/fake_browser_views.h"
#include "support/temp_dir.h"

namespace trevanto::testing {

class BrowserChannelHarness {
 public:
  BrowserChannelHarness() {
    auto state = std::make_shared<app::AppState>();
    state->data_dir = dir.path();
    app_state = state.get();
    app.states().manage(std::move(state));
    auto browser_state = std::make_shared<app::BrowserState>();
    browser_state->debug_log_path = dir.path() / "browser_debug.log";
    browser_state->downloads_dir = dir.path() / "browser_downloads";
    browser = browser_state.get();
    app.states().manage(std::move(browser_state));
  }
  ~BrowserChannelHarness() {
    browser::wait_for_tasks();
    app.views.drain_main_thread();
  }

  void open_database() {
    db_path = (dir.path() / "test.db").string();
    auto connection = db::open_connection(std::string_view(db_path));
    db::init_schema(connection.get());
    std::lock_guard lock(app_state->mutex);
    app_state->record.active_db_path = db_path;
    app_state->record.connection = std::move(connection);
  }

  // A tab record with its web view; the first one becomes active.
  std::uint64_t add_tab(const std::string& url) {
    std::uint64_t id;
    {
      std::lock_guard lock(browser->tabs_mutex);
      id = browser->tabs.next_tab_id++;
      app::BrowserTab tab;
      tab.id = id;
      tab.label = browser::tab_label(id);
      tab.url = url;
      tab.title = "Webbrowser";
      tab.loading = false;
      browser->tabs.tabs.push_back(tab);
      if (!browser->tabs.active_tab_id) browser->tabs.active_tab_id = id;
    }
    app::TabViewSpec spec;
    spec.label = browser::tab_label(id);
    spec.url = url;
    spec.callbacks.title_changed = [this, id](const std::string& title) {
      browser::handle_page_title_message(app, id, title);
    };
    app.views.create_view(std::move(spec));
    return id;
  }

  void title(std::uint64_t tab_id, const std::string& text) {
    app.views.fire_title(browser::tab_label(tab_id), text);
  }

  app::BrowserTab tab(std::uint64_t id) {
    std::lock_guard lock(browser->tabs_mutex);
    for (const auto& t : browser->tabs.tabs)
      if (t.id == id) return t;
    return {};
  }

  // The request id of the n-th script evaluated in the tab (waits for it).
  std::uint64_t request_id(std::uint64_t tab_id, std::size_t n = 0) {
    static const std::regex id_pattern("'__TRVN_MACRO_RES__:' \\+ \"([0-9]+)\"");
    for (int i = 0; i < 2000; ++i) {
      auto view = app.views.view(browser::tab_label(tab_id));
      if (view && view->scripts.size() > n) {
        std::smatch match;
        if (std::regex_search(view->scripts[n], match, id_pattern)) return std::stoull(match[1]);
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no script was evaluated in tab " << tab_id;
    return 0;
  }

  // What the page sends for `payload` (JSON text): "b:" + base64, in titles of `chunk` characters.
  std::vector<std::string> chunk_titles(std::uint64_t id, const std::string& payload,
                                        std::size_t chunk = 800) {
    std::string encoded = "b:" + base64(payload);
    std::size_t total = std::max<std::size_t>(1, (encoded.size() + chunk - 1) / chunk);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < total; ++i)
      titles.push_back(
          fmt::format("__TRVN_MACRO_RES__:{}:{}:{}:{}", id, i, total, encoded.substr(i * chunk, chunk)));
    return titles;
  }

  // The page side of the n-th script in the tab: answers `payload` through its titles.
  void answer(std::uint64_t tab_id, const std::string& payload, std::size_t n = 0) {
    std::uint64_t id = request_id(tab_id, n);
    for (const auto& t : chunk_titles(id, payload)) title(tab_id, t);
  }

  static std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                   (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
      out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
      unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
      out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
      unsigned v =
          (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
  }

  std::string log() {
    std::ifstream in(browser->debug_log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : app.events()) names.push_back(e.name);
    return names;
  }
  std::vector<std::string> payloads(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& e : app.events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  TempDir dir;
  FakeBrowserApp app;
  app::AppState* app_state = nullptr;
  app::BrowserState* browser = nullptr;
  std::string db_path;
};

}  // namespace trevanto::testing
