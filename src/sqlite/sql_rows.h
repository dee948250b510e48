// Reading helpers over Statement for the search code: zero-copy text columns and a German text put
// around a database failure.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "sqlite/sqlite.h"
#include "util/error.h"

namespace trevanto::sqlite {

// The column's bytes (valid until the next step or reset); empty for NULL.
inline std::string_view column_view(const Statement& statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column))};
}

// Runs `action`; a DbError becomes trevanto::Error: `prefix` followed by the database's message.
template <typename Action>
auto or_fail(std::string_view prefix, Action&& action) {
  try {
    return action();
  } catch (const DbError& error) {
    throw Error(fmt::format("{}{}", prefix, error.what()));
  }
}

}  // namespace trevanto::sqlite
