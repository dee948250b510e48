#include "import/code_lookup.h"

#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::import {

const CodeLookup::Cache* CodeLookup::find(std::string_view code) const {
  auto it = by_upper_code_.find(util::ascii_upper(code));
  return it == by_upper_code_.end() ? nullptr : &it->second;
}

void CodeLookup::add(std::int64_t id, std::string gc_code) {
  std::string key = util::ascii_upper(gc_code);
  by_upper_code_.try_emplace(std::move(key), Cache{id, std::move(gc_code)});
}

CodeLookup load_code_lookup(sqlite3* db, std::string_view error_prefix) {
  try {
    sqlite::Statement select(db, "SELECT id, gc_code FROM caches ORDER BY id");
    CodeLookup lookup;
    while (select.step())
      if (select.column_type(1) == SQLITE_TEXT) lookup.add(select.column_int64(0), select.column_text(1));
    return lookup;
  } catch (const sqlite::DbError& e) {
    throw Error(std::string(error_prefix) + e.what());
  }
}

}  // namespace trevanto::import
