// The macro engine's reach into the in-app browser: the bridge one macro run holds, its operations in the
// order of the browser script functions, and the factory the browser registers as managed state. Every
// operation blocks the calling (macro) thread until the browser answers: the value, or a German error text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "util/json.h"

namespace trevanto::app {

struct BrowserFailure {
  std::string text;
  bool operator==(const BrowserFailure&) const = default;
};

template <typename T>
using BrowserResult = std::variant<T, BrowserFailure>;

// The answer of an operation that has no value.
struct BrowserDone {
  bool operator==(const BrowserDone&) const = default;
};

// One tab as macros see it.
struct MacroBrowserTab {
  std::uint64_t id = 0;
  std::string url;
  std::string title;
  std::optional<std::string> gc_code;
  bool loading = false;
  bool operator==(const MacroBrowserTab&) const = default;
};

class MacroBrowserBridge {
 public:
  virtual ~MacroBrowserBridge() = default;

  // "TRVN_" + the active database's name at the start of the run, or "TRVN_Macro".
  virtual const std::string& default_list_name() const = 0;

  virtual BrowserResult<std::uint64_t> open(const std::string& url) = 0;
  virtual BrowserResult<std::uint64_t> new_tab(const std::string& url) = 0;
  virtual BrowserResult<BrowserDone> show() = 0;
  virtual BrowserResult<std::string> url() = 0;
  virtual BrowserResult<std::string> title() = 0;
  virtual BrowserResult<std::vector<MacroBrowserTab>> tabs() = 0;
  virtual BrowserResult<BrowserDone> select_tab(std::uint64_t id) = 0;
  virtual BrowserResult<BrowserDone> close_tab(std::uint64_t id) = 0;
  virtual BrowserResult<BrowserDone> reload() = 0;
  virtual BrowserResult<BrowserDone> back() = 0;
  virtual BrowserResult<BrowserDone> forward() = 0;
  virtual BrowserResult<BrowserDone> send_to_project_gc(const std::vector<std::string>& codes,
                                                        const std::optional<std::string>& list_name) = 0;
  virtual BrowserResult<bool> wait_load(std::uint64_t timeout_ms) = 0;
  virtual BrowserResult<bool> wait_selector(const std::string& selector, std::uint64_t timeout_ms) = 0;
  virtual BrowserResult<std::string> text(const std::optional<std::string>& selector) = 0;
  virtual BrowserResult<std::vector<std::string>> texts(const std::string& selector) = 0;
  virtual BrowserResult<std::string> html(const std::optional<std::string>& selector) = 0;
  virtual BrowserResult<std::string> attr(const std::string& selector, const std::string& name) = 0;
  virtual BrowserResult<bool> click(const std::string& selector) = 0;
  virtual BrowserResult<bool> fill(const std::string& selector, const std::string& value) = 0;
  virtual BrowserResult<Json> eval(const std::string& code) = 0;
};

using MacroBrowserBridgePtr = std::shared_ptr<MacroBrowserBridge>;

// Registered by the browser's setup step; a run without it has no bridge.
struct MacroBrowserBridgeFactory {
  std::function<MacroBrowserBridgePtr(AppHandle& app, std::string default_list_name)> make;
};

}  // namespace trevanto::app
