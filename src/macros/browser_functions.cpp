// browser_open ... browser_eval: the in-app browser's script functions. Each checks the call (the
// privileged nine need allowBrowserControl, every one needs the run's bridge), calls one bridge operation
// on the run's thread and turns its answer into a script value, or its failure text into a script error.
#include <fmt/format.h>

#include <algorithm>

#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// Text of the script error raised by safe and privileged functions alike when the run has no
// bridge.
constexpr std::string_view kNoBrowser = "Der interne Webbrowser ist in dieser Umgebung nicht verfügbar.";

using app::BrowserDone;
using app::BrowserFailure;
using app::BrowserResult;

// The bridge for one call of a safe function.
MacroBrowserBridgePtr present_bridge(const MacroBrowserBridgePtr& bridge) {
  // A null bridge ends the call here with a script error, so callers dereference the result
  // without a test of their own.
  if (!bridge) script_error_from_text(std::string(kNoBrowser));
  return bridge;
}

// The privilege test comes first: without allowBrowserControl the call fails even without a bridge.
MacroBrowserBridgePtr acquire_browser_bridge(bool allowed, const MacroBrowserBridgePtr& bridge,
                                             std::string_view name) {
  // The refusal names the function the script called, as in "browser_eval() erfordert ...",
  // because one wrapper serves all privileged functions.
  if (!allowed)
    script_error_from_text(fmt::format(
        "{}() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.", name));
  return present_bridge(bridge);
}

// Unpacks a bridge answer, which holds either a T or a BrowserFailure. A failure becomes a script
// error, so the code around this call deals only with the success value.
template <typename T>
T answer_of(BrowserResult<T> result) {
  // This test has to come before the std::get below, which would throw std::bad_variant_access on
  // a failure and lose its text.
  if (auto* failure = std::get_if<BrowserFailure>(&result)) script_error_from_text(std::move(failure->text));
  return std::get<T>(std::move(result));
}

// For operations that report only success: the BrowserDone is dropped and the script receives a
// unit value, while a failure still raises through answer_of.
Value unit_of(BrowserResult<BrowserDone> result) {
  answer_of(std::move(result));
  return Value();
}

// Script integers are signed, so an id above 9223372036854775807 is capped at that number. A plain
// cast would turn it negative, which tab_id_argument refuses.
Value tab_id_value(std::uint64_t id) {
  return Value(static_cast<std::int64_t>(std::min<std::uint64_t>(id, static_cast<std::uint64_t>(INT64_MAX))));
}

// Negative ids are refused before the cast, since -1 would otherwise become 18446744073709551615.
// Zero passes, and whether such a tab exists is left to the bridge.
std::uint64_t tab_id_argument(const Value& value) {
  if (value.as_int() < 0) script_error_from_text("Ungültige Tab-ID.");
  return static_cast<std::uint64_t>(value.as_int());
}

// Raises short waits to 200 and sets no upper limit: 50 and -1 both give 200, 5000 stays 5000. The
// maximum is taken on the signed value, so a negative argument cannot turn into a huge unsigned
// wait.
std::uint64_t wait_argument(const Value& value) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(value.as_int(), 200));
}

// Takes the list by value so that each string is moved into the array. An empty list gives an
// empty array, not an error.
Value texts_value(std::vector<std::string> texts) {
  Array array;
  array.reserve(texts.size());
  for (auto& text : texts) array.emplace_back(std::move(text));
  return Value(std::move(array));
}

// Builds one map per tab in the bridge's order, each with the same five keys, so a script can read
// a field without testing for it.
Value tabs_value(const std::vector<app::MacroBrowserTab>& tabs) {
  Array array;
  array.reserve(tabs.size());
  for (const auto& tab : tabs) {
    Map map;
    // A tab without a code gets an empty string here, which codes_from_script_values later skips
    // as blank.
    map.emplace("gc_code", Value(tab.gc_code.value_or("")));
    map.emplace("id", tab_id_value(tab.id));
    map.emplace("loading", Value(tab.loading));
    map.emplace("title", Value(tab.title));
    map.emplace("url", Value(tab.url));
    array.emplace_back(std::move(map));
  }
  return Value(std::move(array));
}

using Call = std::function<Value(app::MacroBrowserBridge&, Args)>;

// One row per overload: rows may share a name and differ in params. The call reads its arguments
// by position and relies on params for their number and types; the bridge it gets has already been
// checked.
struct BrowserRegistration {
  const char* name;
  std::vector<ParamType> params;
  Call call;
};

}  // namespace

// Accepts plain strings and maps with a gc_code string, so the result of browser_tabs can be
// handed to send_to_project_gc directly. Other entries are skipped without an error, and order and
// duplicates are kept: ["GC1", 5, {gc_code: ""}, {gc_code: "GC2"}] gives GC1 and GC2.
std::vector<std::string> codes_from_script_values(const Array& values) {
  std::vector<std::string> codes;
  for (const Value& value : values) {
    // Points into the script value, so text is copied only once the entry is accepted. It stays
    // null for entries of other types.
    const std::string* candidate = nullptr;
    if (value.is_string()) {
      candidate = &value.as_string();
    } else if (value.is_map()) {
      auto it = value.as_map().find("gc_code");
      if (it != value.as_map().end() && it->second.is_string()) candidate = &it->second.as_string();
    }
    // Trimming serves only the blank test; the code is passed on as written, with any surrounding
    // spaces.
    if (candidate && !util::trim_unicode(*candidate).empty()) codes.push_back(*candidate);
  }
  return codes;
}

// Fills two tables and registers each with its own wrapper, so the privilege rule is applied in
// one place and a new function only needs a row in the right table.
void register_browser_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  using Bridge = app::MacroBrowserBridge;
  // These rows need a bridge but no permission: they handle tabs and navigation, read the address
  // and title, or send codes.
  const std::vector<BrowserRegistration> safe = {
      {"browser_open",
       {P::String},
       [](Bridge& b, Args a) { return tab_id_value(answer_of(b.open(a[0].as_string()))); }},
      {"browser_new_tab",
       {P::String},
       [](Bridge& b, Args a) { return tab_id_value(answer_of(b.new_tab(a[0].as_string()))); }},
      {"browser_show", {}, [](Bridge& b, Args) { return unit_of(b.show()); }},
      {"browser_url", {}, [](Bridge& b, Args) { return Value(answer_of(b.url())); }},
      {"browser_title", {}, [](Bridge& b, Args) { return Value(answer_of(b.title())); }},
      {"browser_tabs", {}, [](Bridge& b, Args) { return tabs_value(answer_of(b.tabs())); }},
      {"browser_select_tab",
       {P::Int},
       [](Bridge& b, Args a) { return unit_of(b.select_tab(tab_id_argument(a[0]))); }},
      {"browser_close_tab",
       {P::Int},
       [](Bridge& b, Args a) { return unit_of(b.close_tab(tab_id_argument(a[0]))); }},
      {"browser_reload", {}, [](Bridge& b, Args) { return unit_of(b.reload()); }},
      {"browser_back", {}, [](Bridge& b, Args) { return unit_of(b.back()); }},
      {"browser_forward", {}, [](Bridge& b, Args) { return unit_of(b.forward()); }},
      {"send_to_project_gc",
       {P::Array},
       [](Bridge& b, Args a) {
         // The one-argument form passes nullopt, which the bridge can tell apart from an empty
         // string given by the script.
         return unit_of(b.send_to_project_gc(codes_from_script_values(a[0].as_array()), std::nullopt));
       }},
      {"send_to_project_gc",
       {P::Array, P::String},
       [](Bridge& b, Args a) {
         return unit_of(b.send_to_project_gc(codes_from_script_values(a[0].as_array()), a[1].as_string()));
       }},
  };
  // These rows wait for the page, read its content or act on it. The default waits of 15000 and
  // 10000 bypass wait_argument, being above its minimum already. browser_eval differs in its
  // answer, which is JSON and is converted to a script value.
  const std::vector<BrowserRegistration> privileged = {
      {"browser_wait_load", {}, [](Bridge& b, Args) { return Value(answer_of(b.wait_load(15000))); }},
      {"browser_wait_load",
       {P::Int},
       [](Bridge& b, Args a) { return Value(answer_of(b.wait_load(wait_argument(a[0])))); }},
      {"browser_wait_selector",
       {P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.wait_selector(a[0].as_string(), 10000))); }},
      {"browser_wait_selector",
       {P::String, P::Int},
       [](Bridge& b, Args a) {
         return Value(answer_of(b.wait_selector(a[0].as_string(), wait_argument(a[1]))));
       }},
      {"browser_text", {}, [](Bridge& b, Args) { return Value(answer_of(b.text(std::nullopt))); }},
      {"browser_text",
       {P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.text(a[0].as_string()))); }},
      {"browser_texts",
       {P::String},
       [](Bridge& b, Args a) { return texts_value(answer_of(b.texts(a[0].as_string()))); }},
      {"browser_html", {}, [](Bridge& b, Args) { return Value(answer_of(b.html(std::nullopt))); }},
      {"browser_html",
       {P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.html(a[0].as_string()))); }},
      {"browser_attr",
       {P::String, P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.attr(a[0].as_string(), a[1].as_string()))); }},
      {"browser_click",
       {P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.click(a[0].as_string()))); }},
      {"browser_fill",
       {P::String, P::String},
       [](Bridge& b, Args a) { return Value(answer_of(b.fill(a[0].as_string(), a[1].as_string()))); }},
      {"browser_eval",
       {P::String},
       [](Bridge& b, Args a) { return json_to_script_value(answer_of(b.eval(a[0].as_string()))); }},
  };
  // The closures copy the bridge pointer and the call, because the table they come from is gone
  // once this function returns.
  for (const auto& registration : safe)
    engine.register_function(registration.name, registration.params,
                             [bridge = run.browser, call = registration.call](Args args) -> Value {
                               // The bridge is tested when the script calls, not at registration,
                               // so the function exists in each run and reports a missing browser
                               // itself. The local pointer is held until the operation ends.
                               MacroBrowserBridgePtr held = present_bridge(bridge);
                               return call(*held, args);
                             });
  for (const auto& registration : privileged)
    engine.register_function(
        registration.name, registration.params,
        [bridge = run.browser, allowed = run.allow_browser_control, name = std::string(registration.name),
         call = registration.call](Args args) -> Value {
          // The permission was copied at registration, so changing the captures afterwards does
          // not affect functions already registered.
          MacroBrowserBridgePtr held = acquire_browser_bridge(allowed, bridge, name);
          return call(*held, args);
        });
}

}  // namespace trevanto::macros
