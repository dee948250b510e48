// delete_cache, delete_caches and delete_caches_by_code.
#include <fmt/format.h>

#include <mutex>

#include "app/dispatcher.h"
#include "db/cache_editing.h"
#include "db/database_files.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "util/error.h"

namespace trevanto::db {

namespace {

// The four statements that remove one cache and what belongs to it, in this order.
struct DeleteStatements {
  sqlite::Statement waypoints, attributes, logs, cache;

  explicit DeleteStatements(sqlite3* db)
      : waypoints(prepare(db, "DELETE FROM waypoints WHERE parent_gc_code = ?1",
                          "Wegpunkt-Löschabfrage fehlgeschlagen: {}")),
        attributes(prepare(db, "DELETE FROM cache_attributes WHERE gc_code = ?1",
                           "Attribut-Löschabfrage fehlgeschlagen: {}")),
        logs(prepare(db, "DELETE FROM cache_logs WHERE gc_code = ?1", "Log-Löschabfrage fehlgeschlagen: {}")),
        cache(prepare(db, "DELETE FROM caches WHERE gc_code = ?1", "Löschabfrage fehlgeschlagen: {}")) {}

  // Runs once per member initialiser, so that a failed prepare carries the text of its own
  // statement. fmt::runtime is needed because the format string arrives as a parameter and cannot
  // be checked at compile time.
  static sqlite::Statement prepare(sqlite3* db, const char* sql, const char* text) {
    try {
      return sqlite::Statement(db, sql);
    } catch (const sqlite::DbError& error) {
      throw Error(fmt::format(fmt::runtime(text), error.what()));
    }
  }

  // Deletes one code; answers the number of cache rows removed.
  std::uint64_t remove(sqlite3* db, const std::string& code) {
    // The cache row must go last, because sqlite3_changes reports only the latest completed
    // statement: a cache with three waypoints and five logs answers 1, an unknown code 0.
    run(waypoints, code, "Wegpunkte für '{}' konnten nicht gelöscht werden: {}");
    run(attributes, code, "Attribute für '{}' konnten nicht gelöscht werden: {}");
    run(logs, code, "Logs für '{}' konnten nicht gelöscht werden: {}");
    run(cache, code, "Cache '{}' konnte nicht gelöscht werden: {}");
    return static_cast<std::uint64_t>(sqlite3_changes(db));
  }

  static void run(sqlite::Statement& statement, const std::string& code, const char* text) {
    try {
      // One set of statements serves a whole list of codes, and SQLite refuses new bindings on a
      // statement that has been stepped but not reset.
      statement.reset();
      statement.bind(1, code);
      statement.run();
    } catch (const sqlite::DbError& error) {
      throw Error(fmt::format(fmt::runtime(text), code, error.what()));
    }
  }
};

sqlite::Transaction begin(sqlite3* db) {
  try {
    return sqlite::Transaction(db);
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht gestartet werden: {}", error.what());
  }
}

void commit(sqlite::Transaction& transaction) {
  try {
    transaction.commit();
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", error.what());
  }
}

// One cache in one transaction, so that a failure part way keeps the cache with all it owns.
std::uint64_t delete_cache(app::AppRecord& record, const std::string& code) {
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  sqlite3* db = record.connection->get();
  sqlite::Transaction transaction = begin(db);
  // Declared after the transaction, the statements are destroyed before it, also when an exception
  // leaves the function.
  DeleteStatements statements(db);
  statements.remove(db, code);
  commit(transaction);
  // The answer comes from count_caches, not from the number removed, which is ignored; an unknown
  // code is therefore no error.
  return count_caches(record);
}

}  // namespace

std::uint64_t delete_caches_by_code(app::AppRecord& record, const std::vector<std::string>& gc_codes) {
  // An empty list is answered before the connection is checked, so it succeeds even with no
  // database open.
  if (gc_codes.empty()) return 0;
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  sqlite3* db = record.connection->get();
  sqlite::Transaction transaction = begin(db);
  DeleteStatements statements(db);
  std::uint64_t total = 0;
  // All codes share one transaction, so an error on any of them is thrown before the commit. A
  // code listed twice adds nothing the second time: {"GC1", "GC1"} with one such row totals 1.
  for (const std::string& code : gc_codes) total += statements.remove(db, code);
  commit(transaction);
  return total;
}

void register_cache_delete_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("delete_cache", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    std::string code = app::arg_text(call, "gcCode");
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    // The arguments are read before this point, so a bad argument neither takes the lock nor
    // reaches the logging; the lock then covers the whole deletion, since the record and its
    // connection are shared.
    std::lock_guard lock(state.mutex);
    return Json(log_command_error("cache.delete", [&] { return delete_cache(state.record, code); }));
  });
  dispatcher.add("delete_caches", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    std::vector<std::string> codes = app::arg_text_list(call, "gcCodes");
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return Json(
        log_command_error("cache.delete_many", [&] { return delete_caches_by_code(state.record, codes); }));
  });
}

}  // namespace trevanto::db
