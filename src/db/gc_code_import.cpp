// import_gc_codes: placeholder caches for a pasted list of GC codes.
#include <fmt/format.h>

#include <mutex>
#include <unordered_set>

#include "app/dispatcher.h"
#include "db/cache_editing.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace {

// 3 to 10 bytes, "GC" first, ASCII letters and digits only (the code is upper-cased already).
bool valid_listed_code(std::string_view code) {
  if (code.size() < 3 || code.size() > 10 || code.substr(0, 2) != "GC") return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The valid codes of the list, normalised, in the order of their first appearance.
std::vector<std::string> normalise_codes(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  // Trimming and upper-casing come before the duplicate check, so " gc1ab " and "GC1AB" count as
  // one code. Invalid items are dropped silently and never enter the set.
  for (const std::string& item : list) {
    std::string code = util::ascii_upper(util::trim_unicode(item));
    if (!valid_listed_code(code) || !seen.insert(code).second) continue;
    out.push_back(std::move(code));
  }
  return out;
}

// Every stored code, upper-cased, for lookups ignoring letter case.
std::unordered_set<std::string> stored_codes_upper(sqlite3* db) {
  std::unordered_set<std::string> out;
  // The stored codes are folded in SQL the same way as the pasted ones, so a stored "gc1ab" is
  // found by the lookup for "GC1AB".
  sqlite::Statement select(db, "SELECT UPPER(gc_code) FROM caches");
  while (select.step()) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    // The byte count is asked for after the text, so that it describes the UTF-8 form just
    // fetched.
    if (text) out.emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
  }
  return out;
}

// The caller must hold the AppState mutex. All rows go in under one transaction that is committed
// only after the last insert, and each database error is rethrown with the text of its step.
OrderedJson import_gc_codes(app::AppRecord& record, const std::vector<std::string>& list,
                            const std::optional<std::string>& user_data_1) {
  if (!record.connection)
    throw Error("Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  sqlite3* db = record.connection->get();
  const std::vector<std::string> codes = normalise_codes(list);
  const std::optional<std::string> user_text = trimmed_or_none(user_data_1);

  // Held in an optional so that a failed start gets its own message while the transaction outlives
  // the try block. The insert statement is declared later and is therefore destroyed first.
  std::optional<sqlite::Transaction> transaction;
  try {
    transaction.emplace(db);
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht gestartet werden: {}", error.what());
  }
  std::unordered_set<std::string> existing;
  std::optional<sqlite::Statement> insert;
  try {
    existing = stored_codes_upper(db);
    // Name, lat and lon are NOT NULL in the table, so the code doubles as the name and the
    // position is 0.0/0.0. OR IGNORE skips a row that breaks the UNIQUE rule on gc_code instead of
    // failing the whole list.
    insert.emplace(db,
                   "INSERT OR IGNORE INTO caches (gc_code, name, cache_type, container, lat, lon, available, "
                   "archived, found, url, user_data_1, imported_at) VALUES (?1, ?2, 'Unknown', 'Unknown', "
                   "0.0, 0.0, 1, 0, 0, ?3, ?4, datetime('now'))");
  } catch (const sqlite::DbError& error) {
    throw Error(error.what());
  }

  std::uint64_t already_exists = 0;
  std::vector<std::string> inserted;
  for (const std::string& code : codes) {
    if (existing.count(code)) {
      ++already_exists;
      continue;
    }
    try {
      // SQLite refuses to bind to a statement that has been stepped and not reset.
      insert->reset();
      insert->bind(1, code)
          .bind(2, code)
          .bind(3, fmt::format("{}{}", kCacheShortLinkBase, code))
          .bind(4, user_text);
      insert->run();
    } catch (const sqlite::DbError& error) {
      fail("Fehler beim Einfügen von {}: {}", code, error.what());
    }
    // An ignored insert leaves the change count at 0 and is counted as existing. Rows that the
    // insert trigger on caches writes are not part of this count.
    if (sqlite3_changes(db) > 0)
      inserted.push_back(code);
    else
      ++already_exists;
  }
  try {
    transaction->commit();
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", error.what());
  }

  OrderedJson result;
  // Each code is counted once, so totalUnique is inserted plus alreadyExists. From "gc1ab",
  // "GC1AB", "XY9" and an already stored "GC2CD" come 2 unique, 1 inserted and 1 existing.
  result["totalUnique"] = codes.size();
  result["inserted"] = inserted.size();
  result["alreadyExists"] = already_exists;
  result["insertedCodes"] = inserted;
  result["totalInDb"] = count_caches(record);
  return result;
}

}  // namespace

void register_gc_code_import_command(app::Dispatcher& dispatcher) {
  dispatcher.add("import_gc_codes", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    // The arguments are read before the mutex is taken; the lock then covers the whole import,
    // including the final count.
    std::vector<std::string> codes = app::arg_text_list(call, "gcCodes");
    std::optional<std::string> user_data_1 = app::arg_text_opt(call, "userData1");
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return import_gc_codes(state.record, codes, user_data_1);
  });
}

}  // namespace trevanto::db
