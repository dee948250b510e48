#include "import/code_lookup.h"

#include "import/sqlite_statement.h"
#include "import/import_text.h"
#include "import/text_input.h"
#include "util/error.h"

namespace trevanto::import {

using namespace text;

const CodeLookup::Cache* CodeLookup::find(std::string_view code) const {
  auto it = by_upper_code_.find(ascii_upper(code));
  return it == by_upper_code_.end() ? nullptr : &it->second;
}

void CodeLookup::add(std::int64_t id, std::string gc_code) {
  std::string key = ascii_upper(gc_code);
  by_upper_code_.try_emplace(std::move(key), Cache{id, std::move(gc_code)});
}

CodeLookup load_code_lookup(sqlite3* db, std::string_view error_prefix) {
  auto fail_db = [&]() -> void { throw Error(std::string(error_prefix) + db_error(db)); };
  Statement select;
  if (!select.prepare(db, "SELECT id, gc_code FROM caches ORDER BY id")) fail_db();
  CodeLookup lookup;
  for (;;) {
    int rc = select.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail_db();
    if (select.column_type(1) != SQLITE_TEXT) continue;
    lookup.add(select.column_int64(0), std::string(select.column_text(1)));
  }
  return lookup;
}

}  // namespace trevanto::import
