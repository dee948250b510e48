// browser_open ... browser_eval: the names of the in-app browser's script functions and the permission
// check of the privileged ones. The run's bridge does not reach a browser yet, so every call that passes
// its checks reports the browser as unavailable.
#include <fmt/format.h>

#include "macros/script_functions.h"

namespace trevanto::macros {
namespace {

constexpr std::string_view kNoBrowser = "Der interne Webbrowser ist in dieser Umgebung nicht verfügbar.";

struct BrowserRegistration {
  const char* name;
  std::vector<ParamType> params;
};

// The bridge that would serve the call; none until the in-app browser drives macros.
[[noreturn]] void acquire_bridge(const MacroBrowserBridgePtr& bridge) {
  if (!bridge || !bridge->app) script_error_from_text(std::string(kNoBrowser));
  // The browser's macro channel is not built: a present bridge cannot answer either.
  script_error_from_text(std::string(kNoBrowser));
}

}  // namespace

void register_browser_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  const std::vector<BrowserRegistration> safe = {
      {"browser_open", {P::String}},
      {"browser_new_tab", {P::String}},
      {"browser_show", {}},
      {"browser_url", {}},
      {"browser_title", {}},
      {"browser_tabs", {}},
      {"browser_select_tab", {P::Int}},
      {"browser_close_tab", {P::Int}},
      {"browser_reload", {}},
      {"browser_back", {}},
      {"browser_forward", {}},
      {"send_to_project_gc", {P::Array}},
      {"send_to_project_gc", {P::Array, P::String}},
  };
  const std::vector<BrowserRegistration> privileged = {
      {"browser_wait_load", {}},
      {"browser_wait_load", {P::Int}},
      {"browser_wait_selector", {P::String}},
      {"browser_wait_selector", {P::String, P::Int}},
      {"browser_text", {}},
      {"browser_text", {P::String}},
      {"browser_texts", {P::String}},
      {"browser_html", {}},
      {"browser_html", {P::String}},
      {"browser_attr", {P::String, P::String}},
      {"browser_click", {P::String}},
      {"browser_fill", {P::String, P::String}},
      {"browser_eval", {P::String}},
  };
  for (const auto& registration : safe)
    engine.register_function(registration.name, registration.params,
                             [bridge = run.browser](Args) -> Value { acquire_bridge(bridge); });
  for (const auto& registration : privileged)
    engine.register_function(
        registration.name, registration.params,
        [bridge = run.browser, allowed = run.allow_browser_control,
         name = std::string(registration.name)](Args) -> Value {
          if (!allowed)
            script_error_from_text(
                fmt::format("{}() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem "
                            "Ausführen.",
                            name));
          acquire_bridge(bridge);
        });
}

}  // namespace trevanto::macros
