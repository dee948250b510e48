/*
 * Shows a script's form on the page and blocks the script's thread until an answer arrives.
 * request_macro_dialog files a promise under the form's request id, emits the form as JSON and
 * waits; the command submit_macro_ui_response takes the promise out of the same table and fulfils
 * it. The command must therefore run on another thread than the waiting one. Both sides touch the
 * table only under the mutex of MacroUiState. Taking a promise removes its entry, so an id is
 * answered at most once, and a late or unknown answer has no effect.
 */
#include "macros/macro_ui.h"

#include <atomic>
#include <future>

#include "app/dispatcher.h"
#include "util/utf8_text.h"

namespace trevanto::macros {

namespace {

std::atomic<std::uint64_t> request_counter{1};

// A missing text becomes JSON null and the key stays in the record, so the page finds the same
// keys in each field.
OrderedJson optional_text(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson();
}

OrderedJson optional_number(const std::optional<double>& number) {
  return number ? OrderedJson(*number) : OrderedJson();
}

}  // namespace

// fetch_add returns the old value, so the first id is "macro_ui_1". Relaxed order is enough,
// because the ids only have to differ and no other data depends on the counter.
std::string next_macro_ui_request_id() {
  return fmt::format("macro_ui_{}", request_counter.fetch_add(1, std::memory_order_relaxed));
}

OrderedJson macro_form_json(const MacroForm& form) {
  OrderedJson fields = OrderedJson::array();
  for (const MacroFormField& field : form.fields) {
    OrderedJson options = OrderedJson::array();
    for (const MacroFormOption& option : field.options)
      options.push_back(OrderedJson{{"value", option.value}, {"label", option.label}});
    OrderedJson out = OrderedJson::object();
    out["type"] = field.type;
    out["id"] = field.id;
    out["label"] = field.label;
    out["description"] = optional_text(field.description);
    out["placeholder"] = optional_text(field.placeholder);
    // The value is held in the other JSON type, so it is written out as text and parsed again to
    // fit the ordered one.
    out["value"] = OrderedJson::parse(dump_json(field.value));
    out["options"] = std::move(options);
    out["min"] = optional_number(field.min);
    out["max"] = optional_number(field.max);
    out["step"] = optional_number(field.step);
    out["required"] = field.required;
    fields.push_back(std::move(out));
  }
  OrderedJson buttons = OrderedJson::array();
  for (const MacroFormButton& button : form.buttons) {
    OrderedJson out = OrderedJson::object();
    out["id"] = button.id;
    out["label"] = button.label;
    out["variant"] = button.variant;
    out["cancel"] = button.cancel;
    buttons.push_back(std::move(out));
  }
  OrderedJson out = OrderedJson::object();
  out["requestId"] = form.request_id;
  out["title"] = form.title;
  out["description"] = optional_text(form.description);
  out["width"] = form.width ? OrderedJson(*form.width) : OrderedJson();
  out["fields"] = std::move(fields);
  out["buttons"] = std::move(buttons);
  out["dryRun"] = form.dry_run;
  return out;
}

// The caller must hold the state's mutex; nothing is locked here. The promise is moved out before
// the erase, because destroying it unfulfilled would wake the waiting side with an error.
std::optional<std::promise<app::MacroUiResponse>> take_pending_macro_ui_request(
    app::MacroUiState& state, const std::string& request_id) {
  auto it = state.pending.find(request_id);
  if (it == state.pending.end()) return std::nullopt;
  std::promise<app::MacroUiResponse> reply = std::move(it->second);
  state.pending.erase(it);
  return reply;
}

DialogOutcome request_macro_dialog(app::AppHandle& app, const MacroForm& form) {
  auto* state = app.states().find<app::MacroUiState>();
  if (!state) return std::string("state MacroUiState is not managed");
  std::promise<app::MacroUiResponse> reply;
  // The future has to be taken before the promise moves into the table; the two stay linked after
  // the move.
  std::future<app::MacroUiResponse> answer = reply.get_future();
  {
    std::lock_guard lock(state->mutex);
    // A form with an id still pending replaces the older promise, and its waiter ends with the
    // message for an unexpectedly closed dialog.
    state->pending.insert_or_assign(form.request_id, std::move(reply));
  }
  // Registered before the event leaves, so an answer always finds its entry.
  std::string payload = dump_json(macro_form_json(form));
  try {
    app.emit("", kMacroUiRequestEvent, std::move(payload));
  } catch (const std::exception& error) {
    {
      std::lock_guard lock(state->mutex);
      // Takes the entry back, since no answer can be expected for an event that failed to leave;
      // the returned promise is dropped.
      take_pending_macro_ui_request(*state, form.request_id);
    }
    return fmt::format("Dialog konnte nicht geöffnet werden: {}", error.what());
  }
  try {
    // Waits without a time limit. The exception comes when the promise is destroyed unanswered,
    // for example when its entry is removed from the table.
    return answer.get();
  } catch (const std::future_error&) {
    return std::string("Dialog wurde unerwartet geschlossen.");
  }
}

// The bridge keeps a reference to the app, so the app must outlive every copy of it.
MacroDialogBridgePtr make_macro_dialog_bridge(app::AppHandle& app) {
  return std::make_shared<const MacroDialogBridge>(
      [&app](const MacroForm& form) { return request_macro_dialog(app, form); });
}

// Checks the fields in turn and reports the first problem. "button" and "cancelled" are required,
// "values" may be absent and then stays empty, but null is refused for it.
// {"button":"ok","cancelled":false} is accepted, while {"button":"ok"} gives the missing field
// `cancelled`. Other keys are ignored.
std::variant<app::MacroUiResponse, std::string> read_macro_ui_response(const Json& record) {
  if (!record.is_object()) return std::string("invalid type: expected struct MacroUiResponse");
  app::MacroUiResponse response;
  auto button = record.find("button");
  if (button == record.end()) return std::string("missing field `button`");
  if (!button->is_string())
    return fmt::format("invalid type: {}, expected a string for field `button`", button->type_name());
  response.button = button->get<std::string>();
  auto values = record.find("values");
  if (values != record.end()) {
    if (!values->is_object())
      return fmt::format("invalid type: {}, expected a map for field `values`", values->type_name());
    // The values keep their JSON types and aren't compared with the form's fields here.
    for (const auto& [key, value] : values->items()) response.values.insert_or_assign(key, value);
  }
  auto cancelled = record.find("cancelled");
  if (cancelled == record.end()) return std::string("missing field `cancelled`");
  if (!cancelled->is_boolean())
    return fmt::format("invalid type: {}, expected a boolean for field `cancelled`", cancelled->type_name());
  response.cancelled = cancelled->get<bool>();
  return response;
}

void register_macro_ui_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("submit_macro_ui_response", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    std::string request_id = app::arg_text(call, "requestId");
    auto read = read_macro_ui_response(app::arg_record(call, "response"));
    if (auto* error = std::get_if<std::string>(&read)) app::invalid_args(call, "response", *error);
    auto& state = app::arg_state<app::MacroUiState>(call, "MacroUiState");
    std::optional<std::promise<app::MacroUiResponse>> reply;
    {
      // The lock covers only the removal from the table, so the script's thread is woken after it
      // has been released.
      std::lock_guard lock(state.mutex);
      reply = take_pending_macro_ui_request(state, request_id);
    }
    if (reply) {
      try {
        reply->set_value(std::move(std::get<app::MacroUiResponse>(read)));
      } catch (const std::future_error&) {
        // The waiting side is gone.
      }
    }
    // The answer is null whether or not a dialog was waiting, so the page can't tell a late
    // response from one that arrived.
    return Json();
  });
}

}  // namespace trevanto::macros
