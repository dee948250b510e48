/*
 * Returns a stored statement after resetting it, or prepares and stores a new one; a hit goes by
 * SQL text alone and never looks at db.
 */
#include "db/statement_cache.h"

namespace trevanto::db {

sqlite::Statement& StatementCache::get(sqlite3* db, std::string_view sql) {
  auto found = statements_.find(std::string(sql));
  if (found != statements_.end()) {
    sqlite::Statement& statement = *found->second;
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    return statement;
  }
  auto statement = std::make_unique<sqlite::Statement>(db, sql);
  auto& stored = statements_.emplace(std::string(sql), std::move(statement)).first->second;
  return *stored;
}

}  // namespace trevanto::db
