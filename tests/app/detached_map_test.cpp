#include "app/detached_map.h"

#include <gtest/gtest.h>

#include <map>

#include "app/dispatcher.h"
#include "app/headless_app.h"

namespace trevanto::app {
namespace {

// A handle with pretend windows: records every window request.
class WindowedApp : public HeadlessApp {
 public:
  struct Window {
    AppWindowSpec spec;
    std::string title;
    int forward = 0;
  };
  std::map<std::string, Window, std::less<>> windows;
  std::optional<std::string> refuse;
  int creates = 0;

  bool has_window(std::string_view label) override { return windows.count(label) > 0; }
  std::optional<std::string> create_window(AppWindowSpec spec) override {
    ++creates;
    if (refuse) return refuse;
    std::string title = spec.title;
    std::string label = spec.label;
    windows[label] = Window{std::move(spec), title, 0};
    return std::nullopt;
  }
  void set_window_title(std::string_view label, const std::string& title) override {
    if (auto it = windows.find(label); it != windows.end()) it->second.title = title;
  }
  void bring_window_forward(std::string_view label) override {
    if (auto it = windows.find(label); it != windows.end()) ++it->second.forward;
  }
  void close_window(std::string_view label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    auto destroyed = it->second.spec.on_destroyed;
    windows.erase(it);
    if (destroyed) destroyed();
  }
};

class DetachedMap : public ::testing::Test {
 protected:
  DetachedMap() {
    register_detached_map_commands(dispatcher);
    app.windows["main"] = {};
  }
  Outcome call(const std::string& name, Json args = Json::object()) {
    return call_and_wait(dispatcher, app, name, std::move(args));
  }
  WindowedApp app;
  Dispatcher dispatcher;
};

TEST_F(DetachedMap, OpensOnceWithDefaultTitleAndSize) {
  EXPECT_EQ(call("is_detached_map_open").text, "false");
  EXPECT_EQ(call("open_detached_map_window").text, "null");
  ASSERT_TRUE(app.windows.count("detached-map"));
  const auto& spec = app.windows["detached-map"].spec;
  EXPECT_EQ(spec.page, "index.html?detached=map");
  EXPECT_EQ(app.windows["detached-map"].title, "Trevanto — Karte");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(1050, 740));
  EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(640, 460));
  EXPECT_EQ(call("is_detached_map_open").text, "true");

  // A second open creates nothing: it renames when given a title and always brings the window forward.
  EXPECT_EQ(call("open_detached_map_window", {{"title", "Trevanto — Map"}}).text, "null");
  EXPECT_EQ(call("open_detached_map_window", {{"title", nullptr}}).text, "null");
  EXPECT_EQ(app.creates, 1);
  EXPECT_EQ(app.windows["detached-map"].title, "Trevanto — Map");
  EXPECT_EQ(app.windows["detached-map"].forward, 2);
}

TEST_F(DetachedMap, EmptyTitleStaysEmpty) {
  call("open_detached_map_window", {{"title", ""}});
  EXPECT_EQ(app.windows["detached-map"].title, "");
  call("set_detached_map_title", {{"title", "Karte 2"}});
  EXPECT_EQ(app.windows["detached-map"].title, "Karte 2");
}

TEST_F(DetachedMap, ClosingSendsOneClosedEventToMain) {
  call("open_detached_map_window");
  app.clear_events();
  EXPECT_EQ(call("close_detached_map_window").text, "null");
  EXPECT_FALSE(app.windows.count("detached-map"));
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].name, "detached-map-closed");
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_EQ(call("close_detached_map_window").text, "null");
  EXPECT_EQ(app.events().size(), 1u);
}

TEST_F(DetachedMap, RequestsWithoutTheWindowAnswerNull) {
  EXPECT_EQ(call("set_detached_map_title", {{"title", "x"}}).text, "null");
  EXPECT_EQ(call("close_detached_map_window").text, "null");
  EXPECT_EQ(call("focus_main_window").text, "null");
  EXPECT_EQ(app.windows["main"].forward, 1);
  EXPECT_FALSE(app.windows.count("detached-map"));
}

TEST_F(DetachedMap, FailuresAndBadArguments) {
  app.refuse = "kein Bildschirm";
  auto failed = call("open_detached_map_window");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "Kartenfenster konnte nicht geöffnet werden: kein Bildschirm");
  auto bad = call("set_detached_map_title", {{"title", 3}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text.rfind("invalid args `title` for command `set_detached_map_title`: ", 0), 0u);
  auto missing = call("set_detached_map_title");
  EXPECT_EQ(missing.text,
            "invalid args `title` for command `set_detached_map_title`: command "
            "set_detached_map_title missing required key title");
}

TEST(EmitToMainWindow, ChecksTheEventName) {
  HeadlessApp app;
  EXPECT_TRUE(emit_to_main_window(app, "gc-macro-show-browser"));
  EXPECT_TRUE(emit_to_main_window(app, "a/b:c_d-1"));
  EXPECT_FALSE(emit_to_main_window(app, "bad name"));
  EXPECT_FALSE(emit_to_main_window(app, ""));
  EXPECT_EQ(app.events().size(), 2u);
}

}  // namespace
}  // namespace trevanto::app

// Through the real headless runner, which has no windows.
#include "support/cmd_session.h"

namespace trevanto::app {
namespace {

TEST(DetachedMapCmd, HeadlessRunnerHasNoWindows) {
  testing::CmdSession s;
  auto open = s.call("is_detached_map_open");
  ASSERT_TRUE(open.ok);
  EXPECT_EQ(open.value, false);
  auto opened = s.call("open_detached_map_window", {{"title", "Karte"}});
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error(),
            "Kartenfenster konnte nicht geöffnet werden: Fenster sind ohne Anzeige nicht verfügbar.");
  for (const char* cmd : {"close_detached_map_window", "focus_main_window"}) {
    auto answer = s.call(cmd);
    EXPECT_TRUE(answer.ok) << cmd;
    EXPECT_TRUE(answer.value.is_null()) << cmd;
  }
  auto titled = s.call("set_detached_map_title", {{"title", ""}});
  EXPECT_TRUE(titled.ok);
  EXPECT_TRUE(titled.events.empty());
}

}  // namespace
}  // namespace trevanto::app
