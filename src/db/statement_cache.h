// Prepared statements kept per connection and reused by SQL text, for lookups that scripts call in loops.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sqlite/sqlite.h"

namespace trevanto::db {

class StatementCache {
 public:
  // The statement for `sql`, reset and with its bindings cleared; prepared on first use. Throws DbError.
  // The reference stays valid until clear() or the cache's end; the cache must end before its connection.
  sqlite::Statement& get(sqlite3* db, std::string_view sql);
  void clear() { statements_.clear(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<sqlite::Statement>> statements_;
};

}  // namespace trevanto::db
