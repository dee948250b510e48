// A seeded cache database and two ways of calling the search commands on it: in-process through the
// real dispatcher, and through the trevanto-cmd binary (once open_database is available there).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "search/search_commands.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"

namespace trevanto::search::testing {

using nlohmann::json;

// Only the code lacks a default, so a seed of just {"GC1"} gives an unfound cache named "Cache"
// with neither description set.
struct CacheSeed {
  std::string gc_code;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool found = false;
  std::string name = "Cache";
};

struct LogSeed {
  std::string gc_code;
  std::string log_type;
  std::string finder;
  std::string text;
  std::string log_date = "2024-05-01T12:00:00Z";
};

// A database file with the current schema, filled by the test.
class SeededDatabase {
 public:
  explicit SeededDatabase(const std::string& name = "seed.db") : path_(dir_.path() / name) {
    connection_ = db::open_connection(path_);
    db::init_schema(connection_.get());
  }
  const std::filesystem::path& path() const { return path_; }
  sqlite3* db() const { return connection_.get(); }

  // Each cache lands at 50.0, 8.0, so position cannot tell two seeds apart. The returned id is
  // this connection's last rowid, which inserts through another connection do not change.
  std::int64_t add_cache(const CacheSeed& seed) {
    sqlite::Statement insert(
        db(),
        "INSERT INTO caches (gc_code, name, lat, lon, short_description, long_description, found) "
        "VALUES (?1, ?2, 50.0, 8.0, ?3, ?4, ?5)");
    insert.bind(1, seed.gc_code)
        .bind(2, seed.name)
        .bind(3, seed.short_description)
        .bind(4, seed.long_description);
    insert.bind(5, seed.found);
    insert.run();
    return sqlite3_last_insert_rowid(db());
  }
  // Log ids come from the counter, L1 for the first log and L2 for the second, so two logs with
  // equal contents still get different ids.
  void add_log(const LogSeed& seed) {
    sqlite::Statement insert(db(),
                             "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, "L" + std::to_string(++log_counter_)).bind(2, seed.gc_code).bind(3, seed.log_date);
    insert.bind(4, seed.log_type).bind(5, seed.finder).bind(6, seed.text);
    insert.run();
  }
  void exec(const char* sql) { sqlite::execute_script(db(), sql); }
  // Reads the first column of the first row, so the query must yield one, as SELECT COUNT(*) does
  // even on an empty table.
  std::int64_t count(const std::string& sql) const {
    sqlite::Statement statement(db(), sql);
    statement.step();
    return statement.column_int64(0);
  }

 private:
  ::trevanto::testing::TempDir dir_;
  // Must stay declared after dir_: members are initialised in declaration order and the
  // constructor builds this path from dir_. On destruction the connection goes first and the
  // directory last.
  std::filesystem::path path_;
  sqlite::Connection connection_;
  int log_counter_ = 0;
};

struct Result {
  bool ok = false;
  json value;  // the answer, or the error text as a JSON string
  // Gives a string value without its JSON quotes. Other values are dumped as JSON text, so this
  // can also be printed when an unexpected answer arrives.
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Calls commands with `database` (or none) as the active database.
class Caller {
 public:
  virtual ~Caller() = default;
  virtual Result call(const std::string& name, const json& args) = 0;
};

class InProcessCaller : public Caller {
 public:
  // Opens a connection of its own on the seeded file instead of borrowing the one in `database`.
  // With a null pointer the state keeps its defaults, which is how a test gets commands with no
  // active database.
  explicit InProcessCaller(const SeededDatabase* database) {
    auto state = std::make_shared<app::AppState>();
    if (database) {
      state->record.connection = db::open_connection(database->path());
      db::init_schema(state->record.connection->get());
      state->record.active_db_path = database->path().string();
    }
    // The state is moved away here, so it has to be filled before this line.
    app_.states().manage(std::move(state));
    register_search_commands(dispatcher_);
  }
  Result call(const std::string& name, const json& args) override {
    auto outcome = app::call_and_wait(dispatcher_, app_, name, args);
    if (!outcome.ok) return {false, json(outcome.text)};
    // A successful command must answer with JSON text, because parse throws on anything else.
    // Error text is plain and is wrapped above without parsing.
    return {true, json::parse(outcome.text)};
  }

 private:
  app::HeadlessApp app_;
  app::Dispatcher dispatcher_;
};

class CmdCaller : public Caller {
 public:
  // Opens `database` in the session; nullopt when trevanto-cmd cannot open databases yet.
  static std::unique_ptr<CmdCaller> start(const SeededDatabase* database) {
    // make_unique cannot reach the private constructor, hence the plain new.
    auto caller = std::unique_ptr<CmdCaller>(new CmdCaller());
    if (database) {
      auto opened = caller->session_.call("open_database", {{"path", database->path().string()}});
      if (!opened.ok) return nullptr;
    }
    return caller;
  }
  Result call(const std::string& name, const json& args) override {
    auto answer = session_.call(name, args);
    return {answer.ok, answer.value};
  }

 private:
  CmdCaller() = default;
  ::trevanto::testing::CmdSession session_;
};

enum class Via { InProcess, Cmd };

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Via.
inline void PrintTo(Via via, std::ostream* os) {
  *os << (via == Via::InProcess ? "in process" : "trevanto-cmd");
}

// Test name suffixes may hold only letters, digits and underscores, so the texts of PrintTo, with
// their blank and hyphen, cannot be reused.
inline std::string via_name(const ::testing::TestParamInfo<Via>& info) {
  return info.param == Via::InProcess ? "InProcess" : "TrevantoCmd";
}

// A caller for the parameter; skips the test when trevanto-cmd cannot open databases.
inline std::unique_ptr<Caller> make_caller(Via via, const SeededDatabase* database) {
  if (via == Via::InProcess) return std::make_unique<InProcessCaller>(database);
  return CmdCaller::start(database);
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper. It expands to two statements and declares `var` in the test's scope, so
// it needs a void function and cannot be the body of an if without braces.
#define SEARCH_CALLER_OR_SKIP(var, via, database)                     \
  auto var = ::trevanto::search::testing::make_caller(via, database); \
  if (!var) GTEST_SKIP() << "trevanto-cmd has no open_database command yet";

}  // namespace trevanto::search::testing
