// Reading result rows by column kind (integer, text, real, flag and their optional forms) with the
// checks every row reader shares: storage class, valid UTF-8, column index. Failures are values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::sqlite {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
// A prepared statement, finalised when it goes out of scope.
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Prepares one statement; on failure returns null and sets `error` to the database's message.
StmtHandle prepare_row_statement(sqlite3* db, std::string_view sql, std::string& error);

// Binds a text parameter (copied); false with `error` set on failure.
bool bind_text_param(sqlite3_stmt* stmt, int index, std::string_view text, std::string& error);

// The database's message for the last failure on the statement's connection.
std::string statement_error(sqlite3_stmt* stmt);

// Reads the columns of the current row. The first failure is kept; later reads return empty values
// without looking at the row, so a reader can read a whole row and check ok() once.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {}

  std::int64_t integer(int index);
  std::optional<std::int64_t> opt_integer(int index);
  bool flag(int index) { return integer(index) != 0; }
  double real(int index);
  std::optional<double> opt_real(int index);
  std::string text(int index) { return std::string(text_view(index)); }
  // Valid only until the statement steps again.
  std::string_view text_view(int index);
  std::optional<std::string> opt_text(int index);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool check(int index);
  void type_error(int index);
  void utf8_error(int index);

  sqlite3_stmt* stmt_;
  int columns_;
  std::string error_;
};

// The optional signed 64-bit integer of a column: NULL gives none, an integer its value.
std::optional<std::int64_t> row_get_optional_i64(sqlite3_stmt* stmt, int index, std::string& error);

// The access layer's message for a single-row query that found no row.
inline constexpr std::string_view kNoRowsText = "Query returned no rows";

}  // namespace trevanto::sqlite
