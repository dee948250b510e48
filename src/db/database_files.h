// Database files: which file is active, the recent list, the database folder listing, the status answer
// and the file commands (create, open, rename, delete, forget, back up).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/error_log.h"
#include "util/error.h"
#include "util/json.h"

namespace trevanto::app {
class AppHandle;
struct AppRecord;
class Dispatcher;
}  // namespace trevanto::app

namespace trevanto::db {

struct RecentDatabaseEntry {
  std::string path;
  std::string name;
  bool exists = false;
  bool is_managed = false;
  std::uint64_t size_bytes = 0;
};

struct DbStatus {
  std::string databases_dir;
  std::optional<std::string> active_path;
  std::optional<std::string> active_name;
  std::uint64_t cache_count = 0;
  std::uint64_t waypoint_count = 0;
  std::uint64_t log_count = 0;
  std::vector<RecentDatabaseEntry> recent_databases;
};

// The page's JSON form, keys in declaration order (databasesDir, activePath, ... recentDatabases).
OrderedJson to_json(const RecentDatabaseEntry& entry);
OrderedJson to_json(const DbStatus& status);

// A path as text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The bare database name (white space trimmed, ".db", ".sqlite", ".sqlite3" endings removed), or Error
// "Bitte einen gültigen Datenbanknamen eingeben." / the invalid-characters text.
std::string validate_database_file_name(std::string_view name);

// Whether two paths name the same file: the same device and inode when both exist; when neither exists,
// the same normalised absolute path (letter case counts). An existing and a missing path differ.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// What a file written at `target` would replace among the files the program keeps. The data folder is the
// folder of the record's settings file; paths are compared by device and inode, never by text.
enum class KeptFile {
  None,             // outside the data folder and none of the listed databases
  ActiveDatabase,   // the open database or one of its "-wal", "-shm", "-journal" files
  Database,         // another database of the recent list or of the databases folder, or a companion file
  NewDatabaseName,  // a name in the databases folder that nothing has yet
  DataFolder,       // anything else in the data folder: settings, their lock, the logs, its folders
};
KeptFile kept_file_at(const app::AppRecord& record, const std::filesystem::path& target);

// Refuses, with the German text, a target path that holds a NUL character (the system would write a
// file of a shorter name) or that is one of the program's own files (anything kept_file_at names). Caller
// holds the AppState lock.
void check_write_target(const app::AppRecord& record, const std::filesystem::path& target);
void check_no_nul(const std::filesystem::path& target);
// The same for a command: takes the AppState lock itself (only the NUL check without an AppState).
void check_write_target(app::AppHandle& app, const std::filesystem::path& target);

// The file name without its last extension; the whole path as text when it has no file name.
std::string database_display_name(const std::filesystem::path& path);

// Puts the path at the head of the recent list, dropping entries for the same file; at most 15 entries.
void remember_recent_database(app::AppRecord& record, const std::filesystem::path& path);

// Inserts the text at the front of the list; neither removes duplicates nor shortens the list.
void prepend_recent_database(std::vector<std::string>& recent, std::string path);

// The status of the record (caller holds the AppState lock). Never fails.
DbStatus refresh_db_status(const app::AppRecord& record);

// Makes an existing database file the active one and saves the settings file; the previous database
// stays active on failure. Throws Error with the German text. Caller holds the AppState lock.
DbStatus open_database_file(app::AppRecord& record, const std::filesystem::path& path);

// The text under which SQLite is asked to open a file path: a relative path that begins "file:" would be
// read as a URI, so it gets a leading "./".
std::string sqlite_file_name(const std::filesystem::path& path);

// Runs `body`; when it throws Error, writes the text to the error log under `tag` and rethrows.
template <typename Body>
auto log_command_error(std::string_view tag, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const Error& error) {
    app::app_log(tag, error.text());
    throw;
  }
}

// get_db_status, create_database, open_database, rename_database, delete_database,
// remove_recent_database, backup_database.
void register_database_file_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::db
