// Cache database files: how a connection is opened, the schema with its migrations, and the row counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sqlite/connection.h"
#include "sqlite/sqlite.h"

namespace trevanto::app {
struct AppRecord;
}

namespace trevanto::db {

// The schema_version marker written at the end of every init_schema run.
inline constexpr std::string_view kSchemaVersion = "10";

// Opens a connection read-write (created when missing, "file:" names read as URIs, no mutex of its own)
// with extended result codes, a busy timeout of 5000 ms, foreign keys on and write-ahead logging
// requested. No schema work. Throws DbError (also for a path holding a NUL byte).
sqlite::Connection open_connection(std::string_view path);
sqlite::Connection open_connection(const std::filesystem::path& path);
inline sqlite::Connection open_connection(const std::string& path) {
  return open_connection(std::string_view(path));
}
inline sqlite::Connection open_connection(const char* path) {
  return open_connection(std::string_view(path));
}

// Brings the file behind `db` to the current schema; idempotent. Throws trevanto::Error with the German
// text of the failing step.
void init_schema(sqlite3* db);

// Refuses, before anything writes to it, a file that belongs to another program: one that holds schema
// objects but neither our metadata marker nor a caches table with the columns this schema builds on. An
// empty file, a file without tables, or one that cannot be opened read-only (the open that follows
// reports that) passes. `path` is the name as handed to SQLite. Throws trevanto::Error with the text
// init_schema gives for its first step.
void probe_database_file(std::string_view path);

// Whether the one-time re-index of the description index has run; throws DbError (also for no row).
bool is_description_index_migrated(sqlite3* db);

// Rows of caches in the active database; 0 without a connection. Throws trevanto::Error
// "Fehler beim Zählen der Caches: {}".
std::uint64_t count_caches(const app::AppRecord& record);

// SELECT COUNT(*) FROM `table` (a fixed table name of ours, never outside input). Throws DbError.
std::uint64_t count_rows(sqlite3* db, std::string_view table);

}  // namespace trevanto::db
