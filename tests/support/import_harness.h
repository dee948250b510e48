// An in-process application with the real dispatcher and an active cache database in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::testing {

class ImportHarness {
 public:
  explicit ImportHarness(bool open_database = true) {
    wiring::setup_core(app, dir / "data");
    wiring::register_all_commands(dispatcher);
    if (open_database) {
      auto connection = db::open_connection(dir / "caches.db");
      db::init_schema(connection.get());
      state().record.connection = std::move(connection);
      state().record.active_db_path = (dir / "caches.db").string();
    }
  }

  app::AppState& state() { return *app.states().find<app::AppState>(); }
  sqlite3* db() { return state().record.connection->get(); }

  app::Outcome call(const std::string& name, Json args) {
    return app::call_and_wait(dispatcher, app, name, std::move(args));
  }
  // The answer of a call that must succeed.
  OrderedJson ok(const std::string& name, Json args) {
    auto outcome = call(name, std::move(args));
    EXPECT_TRUE(outcome.ok) << outcome.text;
    return outcome.ok ? OrderedJson::parse(outcome.text) : OrderedJson();
  }

  void exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << text << " in: " << sql;
  }

  // The rows of a query, each as its columns joined with "|" (NULL as "∅").
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        const auto* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "∅";
      }
      out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // A cache with the given columns (SQL literals) over plain defaults.
  void add_cache(const std::string& code, const std::string& columns = "", const std::string& values = "") {
    exec("INSERT INTO caches (gc_code, name, lat, lon" + (columns.empty() ? "" : ", " + columns) +
         ") VALUES ('" + code + "', 'Cache " + code + "', 48.0, 11.0" +
         (values.empty() ? "" : ", " + values) + ")");
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string error_log() {
    std::ifstream in(dir / "data" / "error.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<Json> progress_events() {
    std::vector<Json> out;
    for (const auto& e : app.events())
      if (e.name == "transfer-progress") out.push_back(Json::parse(e.payload));
    return out;
  }

  TempDir dir;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
};

}  // namespace trevanto::testing
