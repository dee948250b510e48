#include "sqlite/row_reader.h"

#include <fmt/format.h>

#include "util/json_writer.h"

namespace trevanto::sqlite {

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

StmtHandle prepare_row_statement(sqlite3* db, std::string_view sql, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return StmtHandle(stmt);
}

bool bind_text_param(sqlite3_stmt* stmt, int index, std::string_view text, std::string& error) {
  int rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc == SQLITE_OK) return true;
  error = rc == SQLITE_RANGE ? fmt::format("Invalid parameter index: {}", index) : statement_error(stmt);
  return false;
}

std::string statement_error(sqlite3_stmt* stmt) { return sqlite3_errmsg(sqlite3_db_handle(stmt)); }

bool Row::check(int index) {
  if (!error_.empty()) return false;
  if (index < 0 || index >= columns_) {
    error_ = fmt::format("Invalid column index: {}", index);
    return false;
  }
  return true;
}

void Row::type_error(int index) {
  const char* name = sqlite3_column_name(stmt_, index);
  error_ = fmt::format("Invalid column type {} at index: {}, name: {}",
                       storage_class_name(sqlite3_column_type(stmt_, index)), index, name ? name : "");
}

void Row::utf8_error(int index) {
  error_ = fmt::format("Conversion error from type Text at index: {}, invalid utf-8 sequence", index);
}

std::int64_t Row::integer(int index) {
  if (!check(index)) return 0;
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) {
    type_error(index);
    return 0;
  }
  return sqlite3_column_int64(stmt_, index);
}

std::optional<std::int64_t> Row::opt_integer(int index) {
  if (!check(index)) return std::nullopt;
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_INTEGER) {
    type_error(index);
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt_, index);
}

double Row::real(int index) {
  if (!check(index)) return 0;
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, index);
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  type_error(index);
  return 0;
}

std::optional<double> Row::opt_real(int index) {
  if (!check(index)) return std::nullopt;
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  double value = real(index);
  if (!ok()) return std::nullopt;
  return value;
}

std::string_view Row::text_view(int index) {
  if (!check(index)) return {};
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) {
    type_error(index);
    return {};
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  if (!jsonw::valid_utf8(text)) {
    utf8_error(index);
    return {};
  }
  return text;
}

std::optional<std::string> Row::opt_text(int index) {
  if (!check(index)) return std::nullopt;
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  std::string_view text = text_view(index);
  if (!ok()) return std::nullopt;
  return std::string(text);
}

std::optional<std::int64_t> row_get_optional_i64(sqlite3_stmt* stmt, int index, std::string& error) {
  Row row(stmt);
  auto value = row.opt_integer(index);
  if (!row.ok()) error = row.error();
  return value;
}

}  // namespace trevanto::sqlite
