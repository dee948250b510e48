// sql_query: one read-only SELECT or WITH statement of the script's own, every row as a map.
#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

constexpr std::string_view kReadOnlyOnly =
    "sql_query() erlaubt aus Sicherheitsgründen nur lesende SELECT/WITH-Abfragen.";
constexpr std::int64_t kMaxRows = 1'000'000;
// Counts from just before the first step, so the time spent preparing the statement is not
// included.
constexpr auto kTimeLimit = std::chrono::seconds(30);

struct Deadline {
  std::chrono::steady_clock::time_point end;
  bool expired = false;
};

// SQLite calls this while a statement runs. A nonzero result interrupts the statement, and
// `expired` lets sql_query tell the time limit from other failures.
int check_deadline(void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if (std::chrono::steady_clock::now() < deadline->end) return 0;
  deadline->expired = true;
  return 1;
}

// Removes the progress handler however the call ends.
struct ProgressGuard {
  // The handler holds a pointer to a local Deadline of sql_query, and the connection outlives that
  // call. Left installed, it would read a dead object during later statements.
  sqlite3* db;
  ~ProgressGuard() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
};

Value column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length comes from sqlite3_column_bytes, so text with embedded zero bytes is kept
      // whole. It is read after sqlite3_column_text, which may convert the value first.
      std::string_view text(data ? data : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      return util::is_valid_utf8(text) ? std::string(text) : util::sanitize_utf8(text);
    }
    case SQLITE_BLOB:
      return fmt::format("<blob {} bytes>", sqlite3_column_bytes(statement, column));
    default:
      return Unit{};
  }
}

[[noreturn]] void sql_error(std::string_view message) {
  script_error_from_text(fmt::format("SQL-Fehler: {}", message));
}

}  // namespace

// Checks the text before preparing it and the prepared statement before running it. Rows are
// collected in full, so an error midway throws and the script gets no partial result.
Array sql_query(MacroContext& context, std::string_view sql) {
  std::string text = trim_text(sql);
  std::string upper = util::ascii_upper(text);
  // The keyword must be followed by a space character; a line break or "SELECT*" is refused.
  if (!upper.starts_with("SELECT ") && !upper.starts_with("WITH "))
    script_error_from_text(std::string(kReadOnlyOnly));
  // Searches the whole text, so a semicolon inside a string literal is refused as well.
  if (text.find(';') != std::string::npos)
    script_error_from_text("sql_query() erlaubt nur eine einzelne Abfrage ohne Semikolon.");
  sqlite3* db = context.db();
  // Keeps the cast of the length to int below within range.
  if (text.size() >= 2147483647u) sql_error(sqlite3_errstr(SQLITE_TOOBIG));
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    sql_error(sqlite3_errmsg(db));
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  // The keyword test is not enough: a WITH clause may also lead into an INSERT, UPDATE or DELETE.
  // SQLite itself reports here whether the prepared statement writes.
  if (!raw || !sqlite3_stmt_readonly(raw)) script_error_from_text(std::string(kReadOnlyOnly));
  int columns = sqlite3_column_count(raw);
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(raw, i);
    names.emplace_back(name ? util::sanitize_utf8(name) : std::string());
  }
  // SQLite would run unbound parameters as NULL; this turns them into an error instead.
  if (int count = sqlite3_bind_parameter_count(raw); count > 0)
    sql_error(fmt::format("Die Abfrage erwartet {} Parameter, es wurden keine übergeben", count));

  Deadline deadline{std::chrono::steady_clock::now() + kTimeLimit};
  sqlite3_progress_handler(db, 1000, check_deadline, &deadline);
  // Declared after `deadline` and so destroyed before it: the handler is gone before the object it
  // points to.
  ProgressGuard guard{db};
  Array rows;
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      if (deadline.expired) script_error_from_text("sql_query(): Abfrage nach 30 Sekunden abgebrochen.");
      sql_error(sqlite3_errmsg(db));
    }
    // Tested only when a further row has arrived, so exactly 1,000,000 rows still succeed and the
    // next one raises the error.
    if (static_cast<std::int64_t>(rows.size()) >= kMaxRows)
      script_error_from_text(fmt::format("sql_query(): Mehr als {} Ergebniszeilen.", kMaxRows));
    Map row;
    // Columns with the same name share one key and the last one wins: "SELECT 1 AS a, 2 AS a"
    // gives a = 2.
    for (int i = 0; i < columns; ++i)
      row.insert_or_assign(names[static_cast<std::size_t>(i)], column_value(raw, i));
    rows.emplace_back(std::move(row));
  }
  return rows;
}

void register_sql_query_function(Engine& engine, const RunCaptures& run) {
  engine.register_function("sql_query", {ParamType::String}, [context = run.context](Args a) -> Value {
    return sql_query(*context, a[0].as_string());
  });
}

}  // namespace trevanto::macros
