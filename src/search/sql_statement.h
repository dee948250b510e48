// A small RAII wrapper over one prepared SQLite statement, as the search code uses it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trevanto::search {

// The connection's current error message.
inline std::string sqlite_message(sqlite3* db) {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message ? message : "unbekannter Datenbankfehler";
}

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    if (this != &other) {
      finalize();
      db_ = std::exchange(other.db_, nullptr);
      stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { finalize(); }

  // Prepares `sql`; answers the error message on failure.
  std::optional<std::string> prepare(sqlite3* db, std::string_view sql, bool persistent = false) {
    finalize();
    db_ = db;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = sqlite_message(db);
      finalize();
      return message;
    }
    return std::nullopt;
  }

  sqlite3_stmt* get() const { return stmt_; }
  sqlite3* db() const { return db_; }

  bool bind_int64(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }
  bool bind_text(int index, std::string_view value) {
    return sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
  std::int64_t column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  // The column's bytes as text (valid until the next step); empty for NULL.
  std::string_view column_view(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
  }
  std::string message() const { return sqlite_message(db_); }

 private:
  void finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement without results; answers the error message on failure.
inline std::optional<std::string> exec_sql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return std::nullopt;
  std::string message = error ? error : sqlite_message(db);
  sqlite3_free(error);
  return message;
}

// Sends ROLLBACK when the connection is inside a transaction; ignores the rollback's own failure.
inline void rollback_if_open(sqlite3* db) {
  if (db && !sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
}

}  // namespace trevanto::search
