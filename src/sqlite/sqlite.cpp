#include "sqlite/sqlite.h"

#include <fmt/format.h>

#include <mutex>
#include <utility>

namespace trevanto::sqlite {

void throw_db_error(sqlite3* db, int code) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw DbError(code, message ? message : sqlite3_errstr(code));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const char* tail = nullptr;
  int rc = SQLITE_OK;
  // SQLite retries a schema change of another connection once; a change that lands during that retry
  // (another process opening the file) is retried here a few times more.
  for (int attempt = 0; attempt < 8; ++attempt) {
    rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_SCHEMA) break;
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw_db_error(db, rc);
  }
  if (!stmt_) throw DbError(SQLITE_MISUSE, "empty statement");
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {

void check_bind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw_db_error(db, rc);
}

}  // namespace

Statement& Statement::bind_null(int index) {
  check_bind(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(db_, sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  check_bind(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_db_error(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
int Statement::column_count() const { return sqlite3_column_count(stmt_); }
int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }
std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::column_text_opt(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_text(column);
}

std::optional<std::int64_t> Statement::column_int64_opt(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_int64(column);
}

std::optional<double> Statement::column_double_opt(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_double(column);
}

void configure_sqlite_library() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Statement prepare_statement(sqlite3* db, std::string_view sql) { return Statement(db, sql); }

void execute_statement(Statement statement) {
  int expected = statement.parameter_count();
  if (expected != 0)
    throw DbError(SQLITE_RANGE,
                  fmt::format("Wrong number of parameters passed to query. Got 0, needed {}", expected));
  statement.run();
}

bool row_get_bool(const Statement& row) {
  if (row.column_count() < 1) throw DbError(SQLITE_RANGE, "Invalid column index: 0");
  if (row.column_type(0) != SQLITE_INTEGER) throw DbError(SQLITE_MISMATCH, "Invalid column type at index: 0");
  return row.column_int64(0) != 0;
}

void execute_script(sqlite3* db, const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return;
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  throw DbError(rc, std::move(text));
}

void rollback_if_open(sqlite3* db) {
  if (db && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Transaction::Transaction(sqlite3* db, const char* begin_sql) : db_(db) { execute_script(db, begin_sql); }

Transaction::~Transaction() {
  if (!done_) rollback_if_open(db_);
}

void Transaction::commit() {
  execute_script(db_, "COMMIT");
  done_ = true;
}

std::optional<std::string> get_metadata(sqlite3* db, std::string_view key) {
  Statement statement(db, "SELECT value FROM metadata WHERE key = ?1");
  statement.bind(1, key);
  if (!statement.step()) return std::nullopt;
  return statement.column_text(0);
}

void set_metadata(sqlite3* db, std::string_view key, std::string_view value) {
  Statement statement(db, "INSERT OR REPLACE INTO metadata (key, value) VALUES (?1, ?2)");
  statement.bind(1, key).bind(2, value);
  statement.run();
}

}  // namespace trevanto::sqlite
