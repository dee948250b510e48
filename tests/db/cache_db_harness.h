// An in-process application with one cache database open in AppState and every command registered.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "wiring/commands.h"

namespace trevanto::testing {

class CacheDbHarness {
 public:
  explicit CacheDbHarness(bool open = true) {
    auto state = std::make_shared<app::AppState>();
    state->data_dir = dir.path();
    state->record.databases_dir = dir.path() / "databases";
    // Taken before the move, which leaves the local shared_ptr null; from then on the harness
    // relies on the app holding the state.
    state_ = state.get();
    app.states().manage(std::move(state));
    wiring::register_all_commands(dispatcher);
    // With open false the record gets no connection and db_path stays empty, so db() and exec()
    // must not be called until a test has set a connection.
    if (open) {
      db_path = (dir.path() / "test.db").string();
      auto connection = db::open_connection(std::string_view(db_path));
      db::init_schema(connection.get());
      state_->record.active_db_path = db_path;
      state_->record.connection = std::move(connection);
    }
  }

  sqlite3* db() { return state_->record.connection->get(); }
  app::AppState& state() { return *state_; }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The text is copied before sqlite3_free releases SQLite's buffer.
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("seed SQL failed: " + text);
    }
  }

  app::Outcome call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return app::call_and_wait(dispatcher, app, name, std::move(args));
  }
  // The answer parsed with key order kept; fails the test on an error answer.
  nlohmann::ordered_json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto outcome = call(name, std::move(args));
    // Throwing ends the test here, before an error text could be parsed as JSON.
    if (!outcome.ok) throw std::runtime_error(name + " failed: " + outcome.text);
    return nlohmann::ordered_json::parse(outcome.text);
  }

  // Members are destroyed in reverse order, so the directory declared first outlives the app and
  // the dispatcher that work with files in it.
  TempDir dir;
  std::string db_path;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;

 private:
  app::AppState* state_ = nullptr;
};

}  // namespace trevanto::testing
