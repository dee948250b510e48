// The macro browser bridge: what a macro run's browser script functions do in the in-app browser. Tab
// operations run the shared tab operations to their end, reads look at the tab list, page operations run
// small scripts in the active tab through the page-script runner. Every call blocks the macro's thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/app_handle.h"
#include "app/macro_browser.h"

namespace trevanto::browser {

inline constexpr std::uint64_t kMinWaitMs = 200;
inline constexpr std::uint64_t kMaxWaitMs = 60000;
inline constexpr std::uint64_t kPageScriptTimeoutMs = 15000;
inline constexpr std::uint64_t kEvalTimeoutMs = 20000;
inline constexpr std::uint64_t kProbeTimeoutMs = 3000;

class BrowserMacroBridge : public app::MacroBrowserBridge {
 public:
  BrowserMacroBridge(app::AppHandle& app, std::string default_list_name)
      : app_(app), default_list_name_(std::move(default_list_name)) {}

  const std::string& default_list_name() const override { return default_list_name_; }

  app::BrowserResult<std::uint64_t> open(const std::string& url) override;
  app::BrowserResult<std::uint64_t> new_tab(const std::string& url) override;
  app::BrowserResult<app::BrowserDone> show() override;
  app::BrowserResult<std::string> url() override;
  app::BrowserResult<std::string> title() override;
  app::BrowserResult<std::vector<app::MacroBrowserTab>> tabs() override;
  app::BrowserResult<app::BrowserDone> select_tab(std::uint64_t id) override;
  app::BrowserResult<app::BrowserDone> close_tab(std::uint64_t id) override;
  app::BrowserResult<app::BrowserDone> reload() override;
  app::BrowserResult<app::BrowserDone> back() override;
  app::BrowserResult<app::BrowserDone> forward() override;
  app::BrowserResult<app::BrowserDone> send_to_project_gc(
      const std::vector<std::string>& codes, const std::optional<std::string>& list_name) override;
  app::BrowserResult<bool> wait_load(std::uint64_t timeout_ms) override;
  app::BrowserResult<bool> wait_selector(const std::string& selector, std::uint64_t timeout_ms) override;
  app::BrowserResult<std::string> text(const std::optional<std::string>& selector) override;
  app::BrowserResult<std::vector<std::string>> texts(const std::string& selector) override;
  app::BrowserResult<std::string> html(const std::optional<std::string>& selector) override;
  app::BrowserResult<std::string> attr(const std::string& selector, const std::string& name) override;
  app::BrowserResult<bool> click(const std::string& selector) override;
  app::BrowserResult<bool> fill(const std::string& selector, const std::string& value) override;
  app::BrowserResult<Json> eval(const std::string& code) override;

  // The sleeps of the waits (tests count them instead of sleeping).
  std::function<void(std::chrono::milliseconds)> sleep;

 private:
  void pause(std::chrono::milliseconds duration);

  app::AppHandle& app_;
  std::string default_list_name_;
};

// The factory the setup steps register: one bridge per macro run.
app::MacroBrowserBridgeFactory macro_browser_bridge_factory();

}  // namespace trevanto::browser
