#include "sqlite/cache_size.h"

#include <fmt/format.h>

namespace trevanto::sqlite {

ScopedCacheSize::ScopedCacheSize(sqlite3* db, std::int64_t kibibytes) : db_(db) {
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &query, nullptr) == SQLITE_OK &&
      sqlite3_step(query) == SQLITE_ROW)
    previous_ = sqlite3_column_int64(query, 0);
  sqlite3_finalize(query);
  if (!previous_) return;
  const auto sql = fmt::format("PRAGMA cache_size = {}", -kibibytes);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

ScopedCacheSize::~ScopedCacheSize() {
  if (!previous_) return;
  const auto sql = fmt::format("PRAGMA cache_size = {}", *previous_);
  sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace trevanto::sqlite
