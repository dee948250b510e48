/*
 * Opens the SQLite file of the cache database and brings its tables, columns, indexes and triggers
 * up to the current layout. The probe judges a file through a read-only handle, open_connection
 * sets up the connection, and init_schema then runs the migration steps, which depend on their
 * order. Descriptions are indexed in two stages: triggers and the one-time reindex only queue
 * cache ids in cache_desc_pending, and the text itself is not written to the index here. The steps
 * check what is already there, so init_schema can run again on a current file.
 */
#include "db/schema.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace {

// IF NOT EXISTS leaves an older caches table exactly as it is, so a column added here also needs
// an entry in kAddedColumns. An index on such an added column cannot stand in this script, because
// it would fail on a file that still lacks the column. Waypoints, attributes and logs refer to a
// cache by its code without a REFERENCES clause, so the foreign_keys setting does not tie them to
// their cache.
constexpr const char* kBaseScript = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS metadata (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS caches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  gc_code TEXT NOT NULL UNIQUE,
  cache_id TEXT,
  name TEXT NOT NULL,
  cache_type TEXT NOT NULL DEFAULT 'Unknown',
  container TEXT NOT NULL DEFAULT 'Unknown',
  difficulty REAL,
  terrain REAL,
  favorite_points INTEGER,
  lat REAL NOT NULL,
  lon REAL NOT NULL,
  elevation REAL,
  has_corrected_coords INTEGER NOT NULL DEFAULT 0,
  orig_lat REAL,
  orig_lon REAL,
  placed_by TEXT,
  owner TEXT,
  owner_id TEXT,
  placed_date TEXT,
  country TEXT,
  state TEXT,
  available INTEGER NOT NULL DEFAULT 1,
  archived INTEGER NOT NULL DEFAULT 0,
  found INTEGER NOT NULL DEFAULT 0,
  found_date TEXT,
  found_log_id INTEGER,
  short_description TEXT,
  short_description_html INTEGER NOT NULL DEFAULT 0,
  long_description TEXT,
  long_description_html INTEGER NOT NULL DEFAULT 0,
  encoded_hints TEXT,
  url TEXT,
  gpx_desc TEXT,
  sym TEXT,
  user_data_1 TEXT,
  user_data_2 TEXT,
  user_data_3 TEXT,
  user_data_4 TEXT,
  user_flag INTEGER NOT NULL DEFAULT 0,
  personal_note TEXT,
  imported_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_caches_gc_code ON caches(gc_code);
CREATE INDEX IF NOT EXISTS idx_caches_type ON caches(cache_type);
CREATE TABLE IF NOT EXISTS waypoints (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  parent_gc_code TEXT NOT NULL,
  prefix TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  waypoint_type TEXT NOT NULL DEFAULT 'Waypoint',
  lat REAL NOT NULL,
  lon REAL NOT NULL,
  comment TEXT,
  url TEXT,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_waypoints_parent ON waypoints(parent_gc_code);
CREATE TABLE IF NOT EXISTS cache_attributes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  gc_code TEXT NOT NULL,
  attribute_id INTEGER NOT NULL,
  inc INTEGER NOT NULL DEFAULT 1,
  name TEXT NOT NULL,
  UNIQUE(gc_code, attribute_id)
);
CREATE INDEX IF NOT EXISTS idx_cache_attributes_gc_code ON cache_attributes(gc_code);
CREATE TABLE IF NOT EXISTS cache_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  log_id TEXT NOT NULL UNIQUE,
  gc_code TEXT NOT NULL,
  log_date TEXT NOT NULL,
  log_type TEXT NOT NULL,
  finder TEXT NOT NULL,
  finder_id TEXT,
  text TEXT NOT NULL,
  encoded INTEGER NOT NULL DEFAULT 0,
  log_lat REAL,
  log_lon REAL
);
CREATE INDEX IF NOT EXISTS idx_cache_logs_gc_code ON cache_logs(gc_code);
CREATE INDEX IF NOT EXISTS idx_cache_logs_date ON cache_logs(log_date DESC);
CREATE INDEX IF NOT EXISTS idx_cache_logs_gc_date ON cache_logs(gc_code, log_date DESC, id DESC);
)sql";

// Only run when a key is missing: an INSERT takes the write lock even when it ignores its row.
constexpr const char* kBaseMetadataScript = R"sql(
INSERT OR IGNORE INTO metadata (key, value) VALUES ('schema_version', '4');
INSERT OR IGNORE INTO metadata (key, value) VALUES ('created_at', datetime('now'));
)sql";

// Both texts are pasted into an ALTER TABLE statement as they stand. SQLite adds a NOT NULL column
// only with a default other than NULL, which is why the flag columns carry DEFAULT 0.
struct AddedColumn {
  const char* name;
  const char* type;
};

// Columns that files of earlier versions may lack, in the order they are added.
constexpr std::array<AddedColumn, 19> kAddedColumns{{
    {"cache_id", "TEXT"},
    {"owner_id", "TEXT"},
    {"favorite_points", "INTEGER"},
    {"elevation", "REAL"},
    {"has_corrected_coords", "INTEGER NOT NULL DEFAULT 0"},
    {"orig_lat", "REAL"},
    {"orig_lon", "REAL"},
    {"found_date", "TEXT"},
    {"found_log_id", "INTEGER"},
    {"short_description_html", "INTEGER NOT NULL DEFAULT 0"},
    {"long_description_html", "INTEGER NOT NULL DEFAULT 0"},
    {"gpx_desc", "TEXT"},
    {"sym", "TEXT"},
    {"user_data_1", "TEXT"},
    {"user_data_2", "TEXT"},
    {"user_data_3", "TEXT"},
    {"user_data_4", "TEXT"},
    {"user_flag", "INTEGER NOT NULL DEFAULT 0"},
    {"personal_note", "TEXT"},
}};

// The rowid of an index row is the id of its cache; the triggers below rely on that. The tokenizer
// respects letter case, so indexed text and search text must be folded alike. cache_desc_pending
// holds the ids whose descriptions still have to be indexed, each at most once.
constexpr const char* kDescriptionIndexScript = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS cache_desc_fts USING fts5(
  short_plain,
  long_plain,
  tokenize = 'trigram case_sensitive 1'
);
CREATE TABLE IF NOT EXISTS cache_desc_pending (
  cache_id INTEGER PRIMARY KEY
);
)sql";

// The name must equal the one inside the CREATE statement, since it is used both to look up and to
// drop the trigger.
struct TriggerDefinition {
  const char* name;
  const char* sql;  // as sqlite_master keeps it: the CREATE statement without its final semicolon
};

// An insert queues the new cache. An update removes the outdated index row and queues the cache
// again, but only when a description really changed; IS NOT also compares NULL correctly, so a
// change from NULL to a text counts and NULL to NULL does not. A delete clears both the index row
// and the queue entry.
constexpr std::array<TriggerDefinition, 3> kDescriptionTriggers{{
    {"trg_caches_desc_fts_insert",
     R"sql(CREATE TRIGGER trg_caches_desc_fts_insert AFTER INSERT ON caches FOR EACH ROW
BEGIN
  INSERT INTO cache_desc_pending (cache_id) VALUES (NEW.id) ON CONFLICT(cache_id) DO NOTHING;
END)sql"},
    {"trg_caches_desc_fts_update",
     R"sql(CREATE TRIGGER trg_caches_desc_fts_update AFTER UPDATE OF short_description, long_description ON caches
FOR EACH ROW
WHEN NEW.short_description IS NOT OLD.short_description
  OR NEW.long_description IS NOT OLD.long_description
BEGIN
  DELETE FROM cache_desc_fts WHERE rowid = OLD.id;
  INSERT INTO cache_desc_pending (cache_id) VALUES (NEW.id) ON CONFLICT(cache_id) DO NOTHING;
END)sql"},
    {"trg_caches_desc_fts_delete",
     R"sql(CREATE TRIGGER trg_caches_desc_fts_delete AFTER DELETE ON caches FOR EACH ROW
BEGIN
  DELETE FROM cache_desc_fts WHERE rowid = OLD.id;
  DELETE FROM cache_desc_pending WHERE cache_id = OLD.id;
END)sql"},
}};

// The stored definition of a trigger, or nothing when there is none.
std::optional<std::string> stored_trigger_sql(sqlite3* db, const char* name) {
  sqlite::Statement statement(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1");
  statement.bind(1, name);
  if (!statement.step()) return std::nullopt;
  return statement.column_text(0);
}

// Creates the triggers that are missing or differ, all in one transaction, so that no other connection
// ever writes a cache while a trigger is gone. A current file is left as it is: a schema change would
// make every other connection to the file re-read its schema.
void ensure_description_triggers(sqlite3* db) {
  std::vector<const TriggerDefinition*> stale;
  // An absent trigger yields an empty optional, which is unequal to any text and so counts as
  // stale. The comparison is exact: even a changed blank in a definition above makes the trigger
  // be created anew.
  for (const TriggerDefinition& trigger : kDescriptionTriggers)
    if (stored_trigger_sql(db, trigger.name) != std::string_view(trigger.sql)) stale.push_back(&trigger);
  if (stale.empty()) return;
  sqlite::Transaction transaction(db);
  for (const TriggerDefinition* trigger : stale) {
    // IF EXISTS lets the same two steps serve a missing trigger and a differing one.
    sqlite::execute_script(db, fmt::format("DROP TRIGGER IF EXISTS {}", trigger->name).c_str());
    sqlite::execute_script(db, trigger->sql);
  }
  transaction.commit();
}

// Empties the index, queues every cache and sets the marker that is_description_index_migrated
// looks for. OR IGNORE passes over ids that are already queued. The marker value must match the
// one tested there, or the whole index would be rebuilt at each init_schema.
constexpr const char* kReindexScript = R"sql(
DELETE FROM cache_desc_fts;
INSERT OR IGNORE INTO cache_desc_pending (cache_id) SELECT id FROM caches;
INSERT OR REPLACE INTO metadata (key, value) VALUES ('desc_fts_pending_v1', '2');
)sql";

// Column 1 of table_info is the column's name. The statement is declared outside the try blocks so
// that preparing and stepping can fail with different messages.
std::vector<std::string> read_cache_columns(sqlite3* db) {
  sqlite::Statement statement;
  try {
    statement = sqlite::prepare_statement(db, "PRAGMA table_info(caches)");
  } catch (const sqlite::DbError& e) {
    fail("Tabelleninfo konnte nicht gelesen werden: {}", e.what());
  }
  std::vector<std::string> names;
  try {
    while (statement.step()) {
      if (statement.column_type(1) != SQLITE_TEXT) continue;
      names.push_back(statement.column_text(1));
    }
  } catch (const sqlite::DbError& e) {
    fail("Spalteninfo fehlgeschlagen: {}", e.what());
  }
  return names;
}

// Adding a column that exists is an error in SQLite, and its column names ignore ASCII letter
// case, hence the comparison. A file lacking only sym and user_flag gets two ALTER statements, and
// one just created by the base script gets none. The columns are added one by one, so a run that
// stopped halfway continues with those still missing.
void add_missing_columns(sqlite3* db, const std::vector<std::string>& present) {
  for (const AddedColumn& column : kAddedColumns) {
    bool found = std::any_of(present.begin(), present.end(),
                             [&](const std::string& name) { return util::iequals_ascii(name, column.name); });
    if (found) continue;
    try {
      sqlite::execute_statement(sqlite::prepare_statement(
          db, fmt::format("ALTER TABLE caches ADD COLUMN {} {}", column.name, column.type)));
    } catch (const sqlite::DbError& e) {
      fail("Spalte '{}' konnte nicht ergänzt werden: {}", column.name, e.what());
    }
  }
}

void reindex_descriptions_once(sqlite3* db) {
  bool migrated = false;
  try {
    // A missing marker row arrives as an exception, not as false; both lead to the reindex.
    migrated = is_description_index_migrated(db);
  } catch (const sqlite::DbError&) {
    migrated = false;
  }
  if (migrated) return;
  try {
    // Clearing, queueing and marking commit together, so the marker cannot be stored without the
    // queue it stands for.
    sqlite::Transaction transaction(db);
    sqlite::execute_script(db, kReindexScript);
    transaction.commit();
  } catch (const sqlite::DbError& e) {
    fail("Suchindex-Migration fehlgeschlagen: {}", e.what());
  }
}

// Columns of caches that every file of ours has had from the start (the others are added by migration), in
// the order in which the base script's indexes need the first two.
std::vector<std::string_view> base_cache_columns() {
  // These 22 columns and the 19 of kAddedColumns make up the 41 of the base script. A new column
  // belongs in the other two places and not here, or the probe would refuse older files that
  // init_schema could still migrate.
  static constexpr std::string_view kAll[] = {
      "gc_code",          "cache_type",    "id",        "name",       "container", "difficulty",
      "terrain",          "lat",           "lon",       "placed_by",  "owner",     "placed_date",
      "country",          "state",         "available", "archived",   "found",     "short_description",
      "long_description", "encoded_hints", "url",       "imported_at"};
  return {std::begin(kAll), std::end(kAll)};
}

// Uses the same wording as a failing base script in init_schema, so a refusal reads alike at
// either point.
[[noreturn]] void refuse_foreign(std::string_view reason) {
  fail("Datenbank-Schema konnte nicht initialisiert werden: {}", reason);
}

}  // namespace

// Accepts a file without any schema objects, one with a schema_version entry, and one whose caches
// table has all the base columns; other readable files are refused with an Error. The handle is
// read-only, so a foreign file is turned away before any table is created in it.
void probe_database_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return;  // open_connection refuses it
  std::string name(path);
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &handle,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand out a handle even when opening fails, so it gets its owner before the result
  // is checked.
  sqlite::Connection connection(handle);
  // A file that cannot be opened, such as one that does not exist yet, is not judged here;
  // open_connection creates it or reports the failure.
  if (rc != SQLITE_OK) return;
  sqlite3_busy_timeout(handle, 5000);
  std::int64_t objects = 0;
  try {
    // Opening does not yet read the content, so a file that is no database shows itself only at
    // this first query.
    sqlite::Statement count(handle, "SELECT COUNT(*) FROM sqlite_master");
    if (count.step()) objects = count.column_int64(0);
  } catch (const sqlite::DbError& e) {
    refuse_foreign(e.what());  // not a database, or damaged
  }
  if (objects == 0) return;
  try {
    if (sqlite::get_metadata(handle, "schema_version")) return;
  } catch (const sqlite::DbError&) {
    // no metadata table of ours
  }
  std::vector<std::string> present;
  try {
    // The table-valued form returns no rows for an unknown table instead of failing, which is why
    // the empty list is checked next.
    sqlite::Statement columns(handle, "SELECT name FROM pragma_table_info('caches')");
    while (columns.step()) present.push_back(columns.column_text(0));
  } catch (const sqlite::DbError& e) {
    refuse_foreign(e.what());
  }
  if (present.empty()) refuse_foreign("no such table: caches");
  // The first missing column ends the check, so the order of the list decides which one the
  // message names.
  for (std::string_view column : base_cache_columns()) {
    const bool found = std::any_of(present.begin(), present.end(), [&](const std::string& have) {
      return util::iequals_ascii(have, column);
    });
    if (!found) refuse_foreign(fmt::format("no such column: {}", column));
  }
}

sqlite::Connection open_connection(std::string_view path) {
  // The C string would end at the NUL byte, and SQLite would silently open a different file:
  // "a.db", a NUL and "x" would open "a.db".
  if (path.find('\0') != std::string_view::npos)
    throw sqlite::DbError(SQLITE_MISUSE, "path contains a NUL byte");
  std::string name(path);
  sqlite3* handle = nullptr;
  // CREATE makes a missing file, and URI lets a name starting with "file:" carry options. NOMUTEX
  // switches off SQLite's own locking of the connection, so callers must keep two threads from
  // using it at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  sqlite::Connection connection(handle);
  if (rc != SQLITE_OK) {
    // The handle is null when SQLite could not even allocate it; the text then has to come from
    // the result code.
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    throw sqlite::DbError(rc, message);
  }
  // Errors now carry the detailed code, for example 517 for a stale snapshot instead of plain
  // busy, 5. Code that tests for the basic kind must mask it: 517 & 0xff is 5.
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, 5000);
  // This setting belongs to the connection and is not kept in the file, so each new connection
  // needs it.
  sqlite::execute_script(handle, "PRAGMA foreign_keys = ON;");
  // Stored in the file; init_schema sets it again and reports a failure. A file that is not a database
  // fails here too, which init_schema reports with its own text.
  sqlite3_exec(handle, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
  return connection;
}

sqlite::Connection open_connection(const std::filesystem::path& path) {
  return open_connection(std::string_view(path.native()));
}

// Returns false for a marker with another value and throws with SQLITE_DONE when there is no
// marker row, so callers must handle both.
bool is_description_index_migrated(sqlite3* db) {
  sqlite::Statement statement =
      sqlite::prepare_statement(db, "SELECT value = '2' FROM metadata WHERE key = 'desc_fts_pending_v1'");
  if (!statement.step()) throw sqlite::DbError(SQLITE_DONE, "Query returned no rows");
  return sqlite::row_get_bool(statement);
}

// The steps build on each other: tables, then missing columns, then the index and triggers that
// use them, then the queue. Each step but the last throws an Error with its own text and leaves
// the earlier steps in place; calling it again picks up from there.
void init_schema(sqlite3* db) {
  try {
    sqlite::execute_script(db, kBaseScript);
    if (!sqlite::get_metadata(db, "schema_version") || !sqlite::get_metadata(db, "created_at"))
      sqlite::execute_script(db, kBaseMetadataScript);
  } catch (const sqlite::DbError& e) {
    fail("Datenbank-Schema konnte nicht initialisiert werden: {}", e.what());
  }
  // Must come before the user_flag index, which cannot be created on an older file until the
  // column exists.
  add_missing_columns(db, read_cache_columns(db));
  try {
    sqlite::execute_script(db, "CREATE INDEX IF NOT EXISTS idx_caches_user_flag ON caches(user_flag)");
  } catch (const sqlite::DbError& e) {
    fail("User-Flag-Index konnte nicht angelegt werden: {}", e.what());
  }
  try {
    sqlite::execute_script(db, kDescriptionIndexScript);
    // The triggers write to the two tables created just above. They are in place before the
    // reindex, so a cache written in between by another connection is queued by its trigger and
    // older ones by the reindex.
    ensure_description_triggers(db);
  } catch (const sqlite::DbError& e) {
    fail("Suchindex für Beschreibungen konnte nicht angelegt werden: {}", e.what());
  }
  reindex_descriptions_once(db);
  try {
    // A new file first gets '4' from the base metadata and is raised to '10' here. The probe looks
    // only at whether the key exists, not at its value.
    if (sqlite::get_metadata(db, "schema_version") != "10")
      sqlite::execute_statement(sqlite::prepare_statement(
          db, "INSERT OR REPLACE INTO metadata (key, value) VALUES ('schema_version', '10')"));
  } catch (const sqlite::DbError&) {
    // The marker is informative only; nothing reads it back.
  }
}

std::uint64_t count_rows(sqlite3* db, std::string_view table) {
  // A table name cannot be bound as a parameter and is pasted into the SQL, so only lower-case
  // letters and underscores pass: "cache_logs" is accepted, while "Caches" and "caches; x" throw.
  bool plain = !table.empty() && std::all_of(table.begin(), table.end(),
                                             [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  if (!plain) throw sqlite::DbError(SQLITE_MISUSE, fmt::format("not a table name: {}", table));
  sqlite::Statement statement = sqlite::prepare_statement(db, fmt::format("SELECT COUNT(*) FROM {}", table));
  if (!statement.step()) return 0;
  std::int64_t n = statement.column_int64(0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// No open database counts as 0 caches, whereas a failing query throws an Error.
std::uint64_t count_caches(const app::AppRecord& record) {
  if (!record.connection || !*record.connection) return 0;
  try {
    return count_rows(record.connection->get(), "caches");
  } catch (const sqlite::DbError& e) {
    fail("Fehler beim Zählen der Caches: {}", e.what());
  }
}

}  // namespace trevanto::db
