// A browser test bench: the setup steps on a temporary data folder, every command, and a main window
// whose web views are fakes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "app/managed_states.h"
#include "browser/browser_tasks.h"
#include "support/fake_browser_views.h"
#include "support/temp_dir.h"
#include "util/json.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::browser {

// Builds a fresh bench for a test: the constructor sets up the app on a temporary folder and
// registers the commands. A test then sends commands by name and checks the outcome, the recorded
// events, the debug log or the browser state. The tab list is shared with other threads, so the
// helpers that read it hold its mutex and return copies.
class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    wiring::setup_core(app, dir / "data");
    wiring::register_all_commands(dispatcher);
  }
  // Runs before the members are destroyed. The dispatcher goes first and the view queue last, so
  // work handed on by an earlier stage is still picked up.
  ~BrowserTest() override {
    dispatcher.drain();
    wait_for_tasks();
    app.views.drain_main_thread();
  }

  app::BrowserState& state() { return *app.states().find<app::BrowserState>(); }
  testing::FakeBrowserViews& views() { return app.views; }

  app::Outcome call(const std::string& name, Json args = Json::object()) {
    return app::call_and_wait(dispatcher, app, name, std::move(args));
  }
  // A failed ASSERT here leaves this helper but not the calling test, which carries on.
  void ok(const std::string& name, Json args = Json::object()) {
    auto outcome = call(name, std::move(args));
    ASSERT_TRUE(outcome.handled) << name;
    ASSERT_TRUE(outcome.ok) << name << ": " << outcome.text;
  }
  std::string error(const std::string& name, Json args = Json::object()) {
    auto outcome = call(name, std::move(args));
    EXPECT_FALSE(outcome.ok) << name;
    return outcome.text;
  }

  // Payloads of one event, in order.
  std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    for (const auto& e : app.events())
      if (e.name == name) out.push_back(Json::parse(e.payload));
    return out;
  }
  // A log that does not exist yet reads as an empty string.
  std::string debug_log() {
    std::ifstream in(dir / "data" / "browser_debug.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Polls until `check` holds (events of other threads), for at most 10 s.
  template <typename F>
  static bool waitFor(F check) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Shows the browser with the first tab (tab 1 at the start page).
  void show(double top = 100) { ok("gc_browser_sync", {{"visible", true}, {"topOffset", top}}); }
  std::vector<std::uint64_t> tab_ids() {
    std::lock_guard lock(state().tabs_mutex);
    std::vector<std::uint64_t> ids;
    for (const auto& t : state().tabs.tabs) ids.push_back(t.id);
    return ids;
  }
  std::optional<std::uint64_t> active_id() {
    std::lock_guard lock(state().tabs_mutex);
    return state().tabs.active_tab_id;
  }
  // An unknown id fails the test and yields a default tab, so the caller can go on.
  app::BrowserTab tab(std::uint64_t id) {
    std::lock_guard lock(state().tabs_mutex);
    for (const auto& t : state().tabs.tabs)
      if (t.id == id) return t;
    ADD_FAILURE() << "no tab " << id;
    return {};
  }

  // Declared first and so destroyed last, after the app and dispatcher that use the folder.
  testing::TempDir dir;
  testing::FakeBrowserApp app;
  app::Dispatcher dispatcher;
};

}  // namespace trevanto::browser
