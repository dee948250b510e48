#include "macros/capability_scan.h"

#include <algorithm>
#include <array>

#include "app/dispatcher.h"

namespace trevanto::macros {

namespace {

constexpr std::array<std::string_view, 9> kPrivileged = {
    "browser_wait_load", "browser_wait_selector", "browser_text", "browser_texts", "browser_html",
    "browser_attr",      "browser_click",         "browser_fill", "browser_eval"};
constexpr std::array<std::string_view, 12> kSafe = {
    "browser_open",   "browser_new_tab", "browser_show",       "browser_url",
    "browser_title",  "browser_tabs",    "browser_select_tab", "browser_close_tab",
    "browser_reload", "browser_back",    "browser_forward",    "send_to_project_gc"};

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The level of a long bracket "[" "="* "[" at `i` (0 for "[["), or -1 when there is none.
int long_bracket_level(std::string_view code, std::size_t i) {
  if (i >= code.size() || code[i] != '[') return -1;
  std::size_t j = i + 1;
  while (j < code.size() && code[j] == '=') ++j;
  if (j < code.size() && code[j] == '[') return static_cast<int>(j - i - 1);
  return -1;
}

// The position after the long bracket that opens at `i` with `level` and its closing "]" "="* "]".
std::size_t skip_long_bracket(std::string_view code, std::size_t i, int level) {
  std::string closing = "]" + std::string(static_cast<std::size_t>(level), '=') + "]";
  std::size_t end = code.find(closing, i + static_cast<std::size_t>(level) + 2);
  return end == std::string_view::npos ? code.size() : end + closing.size();
}

void add_once(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

}  // namespace

MacroBrowserCapabilities scan_browser_calls(std::string_view code) {
  MacroBrowserCapabilities found;
  std::size_t i = 0;
  const std::size_t n = code.size();
  while (i < n) {
    char c = code[i];
    if (c == '-' && i + 1 < n && code[i + 1] == '-') {
      int level = long_bracket_level(code, i + 2);
      if (level >= 0) {
        i = skip_long_bracket(code, i + 2, level);
      } else {
        std::size_t end = code.find('\n', i + 2);
        i = end == std::string_view::npos ? n : end + 1;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      while (i < n && code[i] != c) i += code[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, n);
      continue;
    }
    if (c == '[') {
      int level = long_bracket_level(code, i);
      i = level >= 0 ? skip_long_bracket(code, i, level) : i + 1;
      continue;
    }
    if (!is_name_start(c)) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < n && is_name_char(code[i])) ++i;
    std::string_view name = code.substr(start, i - start);
    std::size_t j = i;
    while (j < n && (code[j] == ' ' || code[j] == '\t')) ++j;
    bool call = j < n && (code[j] == '(' || code[j] == '"' || code[j] == '\'' || code[j] == '{' ||
                          long_bracket_level(code, j) >= 0);
    if (!call) continue;
    if (std::find(kPrivileged.begin(), kPrivileged.end(), name) != kPrivileged.end())
      add_once(found.privileged_calls, name);
    else if (std::find(kSafe.begin(), kSafe.end(), name) != kSafe.end())
      add_once(found.safe_calls, name);
  }
  return found;
}

OrderedJson capabilities_json(const MacroBrowserCapabilities& capabilities) {
  OrderedJson out = OrderedJson::object();
  out["usesSafeBrowser"] = !capabilities.safe_calls.empty();
  out["usesPrivilegedBrowser"] = !capabilities.privileged_calls.empty();
  out["safeBrowserCalls"] = capabilities.safe_calls;
  out["privilegedBrowserCalls"] = capabilities.privileged_calls;
  return out;
}

void register_capability_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("inspect_macro_capabilities", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    return capabilities_json(scan_browser_calls(app::arg_text(call, "code")));
  });
}

}  // namespace trevanto::macros
