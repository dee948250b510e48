// Small RAII wrappers over the SQLite C API: prepared statements, transactions and the error they throw.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trevanto::sqlite {

// A failure reported by SQLite. what() is the database's message; callers put their German text around it.
class DbError : public std::runtime_error {
 public:
  DbError(int code, std::string message) : std::runtime_error(std::move(message)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Throws DbError with the connection's last message.
[[noreturn]] void throw_db_error(sqlite3* db, int code);

// A prepared statement. Parameters are 1-based, columns 0-based, as in SQLite.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);  // throws DbError
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  Statement& bind_null(int index);
  Statement& bind(int index, std::nullptr_t) { return bind_null(index); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // One step: true when a row is ready, false when the statement is done. Throws DbError on failure.
  bool step();
  // Steps to the end, ignoring rows.
  void run();
  void reset();

  int parameter_count() const;
  int column_count() const;
  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  bool is_null(int column) const { return column_type(column) == SQLITE_NULL; }
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;  // NULL gives ""
  std::optional<std::string> column_text_opt(int column) const;
  std::optional<std::int64_t> column_int64_opt(int column) const;
  std::optional<double> column_double_opt(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Prepares one statement; throws DbError.
// Process-wide SQLite settings; call before the first connection is opened (later calls change nothing).
// Turns off SQLite's memory statistics, whose global mutex would serialise connections read on threads.
void configure_sqlite_library();

Statement prepare_statement(sqlite3* db, std::string_view sql);

// Runs a statement that takes no parameters to its end and finalises it. A statement that declares
// parameters is refused without running.
void execute_statement(Statement statement);

// The first column of the current row as a boolean: an integer is true when not 0; any other storage
// class, or a row without columns, is an error.
bool row_get_bool(const Statement& row);

// Runs a batch of statements separated by semicolons; rows they return are ignored. Throws DbError.
void execute_script(sqlite3* db, const char* sql);

// Sends ROLLBACK when the connection is inside a transaction; ignores the rollback's own failure.
void rollback_if_open(sqlite3* db);

// A transaction that rolls back on every exit but a successful commit(). Writers begin IMMEDIATE, so that
// a second writer waits for the lock (busy timeout) instead of failing at its first write; a read snapshot
// passes "BEGIN DEFERRED".
class Transaction {
 public:
  explicit Transaction(sqlite3* db, const char* begin_sql = "BEGIN IMMEDIATE");  // throws DbError
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  void commit();  // throws DbError; the transaction is rolled back then

 private:
  sqlite3* db_;
  bool done_ = false;
};

// Values of the metadata table (key/value pairs of one database).
std::optional<std::string> get_metadata(sqlite3* db, std::string_view key);
void set_metadata(sqlite3* db, std::string_view key, std::string_view value);

}  // namespace trevanto::sqlite
