// Popup dialogs of macros: the form that goes to the page as "macro-ui-request", the bridge that registers
// a popup in MacroUiState and waits for its answer, the request ids, the form builder of show_form and the
// command submit_macro_ui_response.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "macros/script_value.h"
#include "util/json.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::macros {

inline constexpr std::string_view kMacroUiRequestEvent = "macro-ui-request";

struct MacroFormOption {
  std::string value;
  std::string label;
};

struct MacroFormField {
  std::string type = "text";
  std::string id;
  std::string label;
  std::optional<std::string> description;
  std::optional<std::string> placeholder;
  Json value = "";
  std::vector<MacroFormOption> options;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  bool required = false;
};

struct MacroFormButton {
  std::string id;
  std::string label;
  std::string variant;
  bool cancel = false;
};

struct MacroForm {
  std::string request_id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::uint32_t> width;
  std::vector<MacroFormField> fields;
  std::vector<MacroFormButton> buttons;
  bool dry_run = false;
};

OrderedJson macro_form_json(const MacroForm& form);

// "macro_ui_1", "macro_ui_2", ... across all runs of the process.
std::string next_macro_ui_request_id();

// The page's answer, or an error text.
using DialogOutcome = std::variant<app::MacroUiResponse, std::string>;

// Shows a form and waits for its answer; shared by the dialog functions of one run, safe from any thread.
using MacroDialogBridge = std::function<DialogOutcome(const MacroForm&)>;
using MacroDialogBridgePtr = std::shared_ptr<const MacroDialogBridge>;

// Registers the popup in MacroUiState, emits "macro-ui-request" to every app view and blocks until the
// page answers or the main window closes (no time-out).
DialogOutcome request_macro_dialog(app::AppHandle& app, const MacroForm& form);

// A bridge over request_macro_dialog; `app` must outlive it.
MacroDialogBridgePtr make_macro_dialog_bridge(app::AppHandle& app);

// The waiting reply of `request_id`, removed from the map (the caller holds the state's mutex).
std::optional<std::promise<app::MacroUiResponse>> take_pending_macro_ui_request(
    app::MacroUiState& state, const std::string& request_id);

// The answer record of submit_macro_ui_response; the error text names the fault.
std::variant<app::MacroUiResponse, std::string> read_macro_ui_response(const Json& record);

// show_form's map as a form, or the builder's refusal. Draws a request id only for a form it accepts.
std::variant<MacroForm, std::string> build_macro_form(const Map& spec, bool dry_run);

// Conversions of the builder.
std::optional<std::string> form_text_value(const Value& value);
std::optional<double> form_number_value(const Value& value);
bool form_flag_value(const Value& value);
Json form_value_to_json(const Value& value);

void register_macro_ui_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::macros
