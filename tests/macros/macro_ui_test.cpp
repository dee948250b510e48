#include "macros/macro_ui.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "app/managed_states.h"
#include "db/schema.h"
#include "macros/macro_run.h"
#include "support/temp_dir.h"
#include "wiring/commands.h"

namespace trevanto::macros {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The page's side: answers every "macro-ui-request" from a thread through submit_macro_ui_response.
class DialogApp {
 public:
  // Answers the form (its payload) with a response record; a null record leaves the popup unanswered.
  using Responder = std::function<json(const json& form)>;

  DialogApp()
      : app([this](std::string_view, std::string_view event, const std::string& payload) {
          if (event != kMacroUiRequestEvent) return;
          json form = json::parse(payload);
          forms.push_back(form);
          json response = responder ? responder(form) : json();
          if (response.is_null()) return;
          answering.emplace_back([this, form, response] { submit(form["requestId"], response); });
        }) {
    auto state = std::make_shared<app::AppState>();
    state->data_dir = dir.path();
    db_path = (dir.path() / "test.db").string();
    auto connection = db::open_connection(std::string_view(db_path));
    db::init_schema(connection.get());
    state->record.active_db_path = db_path;
    state->record.connection = std::move(connection);
    app.states().manage(std::move(state));
    app.states().manage(std::make_shared<app::MacroUiState>());
    wiring::register_all_commands(dispatcher);
  }

  ~DialogApp() {
    for (auto& thread : answering) thread.join();
  }

  app::Outcome submit(const json& request_id, const json& response) {
    return app::call_and_wait(dispatcher, app, "submit_macro_ui_response",
                              {{"requestId", request_id}, {"response", response}});
  }

  // Runs the code through run_macro and answers its output (the error text appended on failure).
  std::vector<std::string> run(const std::string& code, bool dry_run = false) {
    auto outcome = app::call_and_wait(dispatcher, app, "run_macro",
                                      {{"code", code},
                                       {"dryRun", dry_run},
                                       {"filteredGcCodes", json::array()},
                                       {"selectedGcCodes", json::array()}});
    EXPECT_TRUE(outcome.ok) << outcome.text;
    json result = json::parse(outcome.text);
    std::vector<std::string> lines = result["output"];
    if (!result["success"].get<bool>()) lines.push_back("! " + result["error"].get<std::string>());
    return lines;
  }

  app::MacroUiState& ui_state() { return *app.states().find<app::MacroUiState>(); }

  testing::TempDir dir;
  std::string db_path;
  Responder responder;
  std::vector<json> forms;
  std::vector<std::thread> answering;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
};

json answer(const std::string& button, bool cancelled, json values = json::object()) {
  return {{"button", button}, {"values", std::move(values)}, {"cancelled", cancelled}};
}

std::uint64_t id_number(const json& form) {
  return std::stoull(form["requestId"].get<std::string>().substr(std::string("macro_ui_").size()));
}

TEST(MacroDialogs, PromptFormIsWrittenInKeyOrder) {
  DialogApp page;
  page.responder = [](const json&) { return answer("ok", false, {{"value", "Eingabe!"}}); };
  EXPECT_EQ(page.run("print(prompt('  ', 'Name', 'vor'))", true), (std::vector<std::string>{"Eingabe!"}));
  ASSERT_EQ(page.forms.size(), 1u);
  auto events = page.app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "");
  std::string id = page.forms[0]["requestId"];
  EXPECT_EQ(
      events[0].payload,
      R"({"requestId":")" + id +
          R"(","title":"Eingabe","description":null,"width":440,"fields":[{"type":"text","id":"value",)"
          R"("label":"Name","description":null,"placeholder":null,"value":"vor","options":[],"min":null,)"
          R"("max":null,"step":null,"required":false}],"buttons":[{"id":"cancel","label":"Abbrechen",)"
          R"("variant":"secondary","cancel":true},{"id":"ok","label":"OK","variant":"primary",)"
          R"("cancel":false}],"dryRun":true})");
}

TEST(MacroDialogs, AnswersBecomeResults) {
  struct Case {
    const char* code;
    json response;
    const char* printed;
  };
  const Case cases[] = {
      {"print(prompt('T', 'L'))", answer("ok", false, {{"value", ""}}), ""},
      {"print(prompt('T', 'L'))", answer("ok", false), ""},
      {"print(prompt('T', 'L'))", answer("ok", false, {{"value", 5}}), ""},
      {"print(prompt('T', 'L'))", answer("cancel", false, {{"value", "x"}}), "nil"},
      {"print(prompt('T', 'L'))", answer("ok", true, {{"value", "x"}}), "nil"},
      {"print(confirm('Sicher?'))", answer("ok", false), "true"},
      {"print(confirm('T', 'Sicher?'))", answer("ok", true), "false"},
      {"print(confirm('Sicher?'))", answer("OK", false), "false"},
      {"print(alert('Fertig'))", answer("ok", false), "nil"},
      {"print(alert('T', 'Fertig'))", answer("x", true), "nil"},
      {"local r = show_form({})\nprint(r.ok, r.cancelled, r.button, next(r.values))", answer("apply", false),
       "true\tfalse\tapply\tnil"},
      {"local v = show_form({}).values\nprint(math.type(v.i), v.i, math.type(v.f), v.f, v.b, v.s, v.n == "
       "null)",
       answer("ok", false, {{"i", 5}, {"f", 2.5}, {"b", true}, {"s", "x"}, {"n", nullptr}}),
       "integer\t5\tfloat\t2.5\ttrue\tx\ttrue"},
  };
  for (const Case& c : cases) {
    DialogApp page;
    json response = c.response;
    page.responder = [response](const json&) { return response; };
    EXPECT_EQ(page.run(c.code), (std::vector<std::string>{c.printed})) << c.code << " " << c.response.dump();
  }
}

TEST(MacroDialogs, TitlesAndButtonsOfTheHandBuiltForms) {
  DialogApp page;
  page.responder = [](const json&) { return answer("ok", false); };
  page.run("confirm('Frage')\nconfirm(' x ', 'Frage')\nalert('Info')\nalert('', 'Info')\nprompt('\\t', 'L')");
  ASSERT_EQ(page.forms.size(), 5u);
  const char* titles[] = {"Bestätigung", " x ", "Hinweis", "Hinweis", "Eingabe"};
  const std::size_t buttons[] = {2, 2, 1, 1, 2};
  const int widths[] = {420, 420, 420, 420, 440};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(page.forms[i]["title"], titles[i]) << i;
    EXPECT_EQ(page.forms[i]["buttons"].size(), buttons[i]) << i;
    EXPECT_EQ(page.forms[i]["width"], widths[i]) << i;
    EXPECT_EQ(page.forms[i]["dryRun"], false);
    if (i > 0) {
      EXPECT_EQ(id_number(page.forms[i]), id_number(page.forms[i - 1]) + 1);
    }
  }
  EXPECT_EQ(page.forms[0]["description"], "Frage");
  EXPECT_EQ(page.forms[2]["buttons"][0]["id"], "ok");
}

TEST(MacroDialogs, ARefusedMapDrawsNoRequestId) {
  DialogApp page;
  page.responder = [](const json&) { return answer("ok", false); };
  auto lines = page.run(
      "alert('a')\nprint(pcall(show_form, {fields = 5}))\nprint(pcall(show_form, {fields = {1, "
      "2}}))\nalert('b')");
  EXPECT_EQ(lines, (std::vector<std::string>{"false\tshow_form: 'fields' muss ein Array sein.",
                                             "false\tshow_form: Feld #1 muss eine Map (#{ ... }) sein."}));
  ASSERT_EQ(page.forms.size(), 2u);
  EXPECT_EQ(id_number(page.forms[1]), id_number(page.forms[0]) + 1);
}

TEST(MacroDialogs, ClosingTheMainWindowCancelsWaitingPopups) {
  DialogApp page;  // never answers
  std::vector<std::string> lines;
  std::thread runner([&] {
    lines = page.run(
        "local r = show_form({title = 'x'})\nprint(r.ok, r.cancelled, r.button, next(r.values))\n"
        "print(confirm('y'), prompt('a', 'b'))");
  });
  // Each popup waits until the window closes; closing once per popup lets the run go on.
  for (int answered = 0; answered < 3;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      std::lock_guard lock(page.ui_state().mutex);
      if (page.ui_state().pending.empty()) continue;
    }
    app::cancel_waiting_macro_dialogs(page.ui_state());
    ++answered;
  }
  runner.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"false\ttrue\tcancel\tnil", "false\tnil"}));
}

TEST(MacroDialogs, SubmitIgnoresUnknownIdsAndRejectsBadRecordsWithoutTouchingThePopup) {
  DialogApp page;
  std::vector<std::string> lines;
  std::thread runner([&] { lines = page.run("print(confirm('z'))"); });
  std::string id;
  while (id.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(page.ui_state().mutex);
    if (!page.ui_state().pending.empty()) id = page.ui_state().pending.begin()->first;
  }
  EXPECT_EQ(page.submit("macro_ui_0", answer("ok", false)).text, "null");
  auto bad = page.submit(id, {{"button", "ok"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.text.find("cancelled"), std::string::npos) << bad.text;
  EXPECT_FALSE(page.submit(id, {{"button", "ok"}, {"cancelled", false}, {"values", json::array()}}).ok);
  EXPECT_FALSE(page.submit(id, {{"cancelled", false}}).ok);
  {
    std::lock_guard lock(page.ui_state().mutex);
    EXPECT_EQ(page.ui_state().pending.count(id), 1u);
  }
  auto first = page.submit(id, answer("ok", false));
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.text, "null");
  auto second = page.submit(id, answer("cancel", true));
  EXPECT_EQ(second.text, "null");
  runner.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"true"}));
}

TEST(MacroDialogs, WithoutABridgeDialogsFail) {
  DialogApp page;
  MacroRunInputs inputs;
  inputs.code = "print(pcall(alert, 'x'))\nconfirm('y')";
  MacroRunEnvironment environment;
  environment.db_path = page.db_path;
  auto result = execute_macro(inputs, environment);
  EXPECT_EQ(result.output,
            (std::vector<std::string>{
                "false\tInteraktive GUI-Dialoge sind in dieser Ausführungsumgebung nicht verfügbar."}));
  EXPECT_EQ(result.error, "Interaktive GUI-Dialoge sind in dieser Ausführungsumgebung nicht verfügbar.");
  EXPECT_EQ(result.error_line, 2u);
}

// ---- the builder ----

std::string built(const Map& spec) {
  auto form = build_macro_form(spec, false);
  if (auto* error = std::get_if<std::string>(&form)) return "! " + *error;
  ordered_json j = macro_form_json(std::get<MacroForm>(form));
  j.erase("requestId");
  return j.dump();
}

ordered_json built_json(const Map& spec) { return ordered_json::parse(built(spec)); }

TEST(MacroFormBuilder, TopLevel) {
  EXPECT_EQ(built({}),
            R"({"title":"Makro","description":null,"width":null,"fields":[],"buttons":[{"id":"cancel",)"
            R"("label":"Abbrechen","variant":"secondary","cancel":true},{"id":"ok","label":"OK",)"
            R"("variant":"primary","cancel":false}],"dryRun":false})");
  EXPECT_EQ(built_json({{"title", "   "}})["title"], "Makro");
  EXPECT_EQ(built_json({{"title", " a "}})["title"], " a ");
  EXPECT_EQ(built_json({{"message", "m"}})["description"], "m");
  EXPECT_TRUE(built_json({{"description", "  "}, {"message", "m"}})["description"].is_null());
  struct Width {
    Value value;
    ordered_json expected;
  };
  const Width widths[] = {{500, 500},     {100, 320},         {2000, 920},
                          {"650,7", 650}, {"breit", nullptr}, {true, nullptr}};
  for (const Width& w : widths)
    EXPECT_EQ(built_json({{"width", w.value}})["width"], w.expected) << w.expected;
  EXPECT_EQ(built({{"fields", Unit{}}}), "! show_form: 'fields' muss ein Array sein.");
  EXPECT_EQ(built({{"fields", Array{Map{}, 5}}}), "! show_form: Feld #2 muss eine Map (#{ ... }) sein.");
  EXPECT_EQ(built({{"buttons", "x"}}), "! show_form: 'buttons' muss ein Array sein.");
}

TEST(MacroFormBuilder, Fields) {
  auto field = [](Map map) { return built_json({{"fields", Array{std::move(map)}}})["fields"][0]; };
  EXPECT_EQ(field({}).dump(),
            R"({"type":"text","id":"field_1","label":"","description":null,"placeholder":null,"value":"",)"
            R"("options":[],"min":null,"max":null,"step":null,"required":false})");
  auto select = field({{"type", " Select "}});
  EXPECT_EQ(select["type"], "select");
  EXPECT_EQ(select["value"], "");
  auto radio = field({{"type", "radio"}, {"options", Array{"a", "b", Unit{}, Map{{"value", 1}}}}});
  EXPECT_EQ(radio["value"], "a");
  EXPECT_EQ(radio["options"].dump(),
            R"([{"value":"a","label":"a"},{"value":"b","label":"b"},{"value":"1","label":"1"}])");
  EXPECT_EQ(field({{"type", "checkbox"}})["value"], false);
  EXPECT_EQ(field({{"type", "checkbox"}, {"value", "ja"}})["value"], "ja");
  EXPECT_EQ(field({{"id", Unit{}}, {"name", "n"}})["id"], "field_1");
  EXPECT_EQ(field({{"name", "n"}, {"text", "T"}, {"hint", "h"}, {"default", 3}}).dump(),
            R"({"type":"text","id":"n","label":"T","description":"h","placeholder":null,"value":3,)"
            R"("options":[],"min":null,"max":null,"step":null,"required":false})");
  EXPECT_EQ(field({{"value", Unit{}}})["value"], nullptr);
  EXPECT_EQ(field({{"value", Array{1, Map{{"k", 2.5}}}}})["value"].dump(), R"([1,{"k":2.5}])");
  EXPECT_EQ(field({{"min", "0,5"}})["min"], 0.5);
  EXPECT_EQ(field({{"min", true}})["min"], nullptr);
  struct Flag {
    Value value;
    bool required;
  };
  const Flag flags[] = {{"Ja", true},    {1, true},  {true, true}, {" YES ", true},
                        {"nein", false}, {0, false}, {1.0, false}, {Unit{}, false}};
  for (const Flag& f : flags)
    EXPECT_EQ(field({{"required", f.value}})["required"], f.required) << display_text(f.value);
}

TEST(MacroFormBuilder, Buttons) {
  auto buttons = [](Value list, Map more = {}) {
    more.emplace("buttons", std::move(list));
    return built_json(more)["buttons"].dump();
  };
  EXPECT_EQ(buttons(Array{"Speichern", "Abbrechen"}),
            R"([{"id":"speichern","label":"Speichern","variant":"primary","cancel":false},)"
            R"({"id":"abbrechen","label":"Abbrechen","variant":"secondary","cancel":false}])");
  EXPECT_EQ(buttons(Array{Map{{"id", "Cancel"}}}),
            R"([{"id":"Cancel","label":"Cancel","variant":"secondary","cancel":true}])");
  EXPECT_EQ(buttons(Array{Map{{"label", "Los"}, {"primary", "yes"}}}),
            R"([{"id":"btn_1","label":"Los","variant":"primary","cancel":false}])");
  EXPECT_EQ(buttons(Array{Unit{}, Map{{"variant", "Danger "}}}),
            R"([{"id":"btn_2","label":"btn_2","variant":"danger ","cancel":false}])");
  EXPECT_EQ(buttons(Array{Map{{"danger", true}, {"primary", true}, {"cancel", 1}}}),
            R"([{"id":"btn_1","label":"btn_1","variant":"danger","cancel":true}])");
  const std::string defaults = R"([{"id":"cancel","label":"Zurück","variant":"secondary","cancel":true},)"
                               R"({"id":"ok","label":"Weiter","variant":"primary","cancel":false}])";
  EXPECT_EQ(buttons(Array{}, {{"ok_label", "Weiter"}, {"cancel_label", "Zurück"}}), defaults);
  EXPECT_EQ(buttons(Array{Unit{}}, {{"ok_label", "Weiter"}, {"cancel_label", "Zurück"}}), defaults);
}

}  // namespace
}  // namespace trevanto::macros
