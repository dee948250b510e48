// A small owned SQLite statement used by the imports that write with statements of their own.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trevanto::import {

// Failures come back as false or a result code, not as exceptions, so callers check each answer.
// Parameters count from 1, columns from 0.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // The source is left empty, so the statement is finalized once; finalizing null does nothing.
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }

  // Prepares `sql`; on failure answers false and the statement stays empty.
  bool prepare(sqlite3* db, std::string_view sql) {
    // Releases an earlier statement, so one object can be prepared again.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) == SQLITE_OK;
  }

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  // Needed before binding again after a step. Clearing the bindings makes a parameter that is not
  // bound again NULL instead of its previous value.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  bool bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may end after the call.
    return sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  }
  bool bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
  }
  bool bind_int64(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }
  bool bind_optional_int64(int index, std::optional<std::int64_t> value) {
    return value ? bind_int64(index, *value) : bind_null(index);
  }
  bool bind_null(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }

  // Ask before reading the column as another type, since a conversion makes the answer undefined.
  int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
  std::int64_t column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  double column_double(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string_view column_text(int column) const {
    // The text is fetched before its length, because the conversion to UTF-8 can change the
    // length. The view holds until the next step, reset or finalize; NULL gives an empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Copied at once, since a later call on the connection can replace the message.
inline std::string db_error(sqlite3* db) { return sqlite3_errmsg(db); }

}  // namespace trevanto::import
