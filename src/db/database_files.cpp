/*
 * Manages the database files of the program: creating, opening, renaming, deleting and backing
 * them up, and listing the recent ones. Each command reads its arguments, locks the AppState mutex
 * and works on the shared AppRecord, whose connection, active path and configuration have to
 * change together; set_active does that. Commands that switch or forget a database then save the
 * configuration and answer with a fresh DbStatus. Paths are compared by file identity rather than
 * by text, so links and different spellings of one file count as the same. The check on write
 * targets keeps other writers off these files and the data folder.
 */
#include "db/database_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <variant>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/settings_file.h"
#include "db/schema.h"
#include "util/temporary_files.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace fs = std::filesystem;

namespace {

// When the list is full, remember_recent_database drops the entry at its end, the one opened
// longest ago.
constexpr std::size_t kMaxRecentDatabases = 15;

// What makes a path one file: its device and inode when it exists, else its normalised absolute form.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string normalised;
  // A path that exists never equals one that does not. Two existing paths are equal when they
  // reach the same file, for instance through a symbolic or hard link.
  bool operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    return exists ? (device == other.device && inode == other.inode) : normalised == other.normalised;
  }
};

// Describes the file as it is at this moment. Deleting or renaming it changes the answer, so an
// identity needed afterwards must be taken beforehand.
FileIdentity identity_of(const fs::path& path) {
  FileIdentity id;
  struct stat st {};
  // stat follows symbolic links, so a link has the identity of its target.
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path, ec);
  if (ec) {
    full = fs::absolute(path, ec);
    if (ec) full = path;
    full = full.lexically_normal();
  }
  std::string text = full.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // "/data/x/" and "/data/x" become equal once the slashes are gone; the root "/" is kept, as the
  // loop stops at one character.
  id.normalised = std::move(text);
  return id;
}

// Follows links, so a link without a target counts as missing; a folder counts as existing.
bool file_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Something is there, also a symbolic link whose target is missing.
bool anything_at(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string system_message(const std::error_code& ec) { return ec.message(); }
std::string errno_message(int error) { return std::strerror(error); }

// Appends to the text of the path, not as a new path element: "a.db" and "-wal" give "a.db-wal",
// the name SQLite uses.
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.native() + std::string(suffix));
}

// For clean-up where a missing file or a failed removal must not stop the work.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The text after the last dot of the file name; none for a name whose only dot is its first character.
std::optional<std::string> extension_text(const fs::path& path) {
  std::string ext = path.filename().extension().native();
  if (ext.empty()) return std::nullopt;
  // A name such as "a." gives an empty text here, not nothing, which is why database_extension
  // tests for both.
  return ext.substr(1);
}

// The extension of a database path when it is valid UTF-8 and not empty, else "db".
std::string database_extension(const fs::path& path) {
  auto ext = extension_text(path);
  if (!ext || ext->empty() || !util::is_valid_utf8(*ext)) return "db";
  return *ext;
}

// Judges by file type and extension only, without opening the file; upper-case endings such as
// ".DB" count too.
bool is_database_file(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec) || ec) return false;  // follows symbolic links
  auto ext = extension_text(entry.path());
  if (!ext || !util::is_valid_utf8(*ext)) return false;
  std::string lower = util::ascii_lower(*ext);
  return lower == "db" || lower == "sqlite" || lower == "sqlite3";
}

// Looks at the folder itself, not at its subfolders. A folder that cannot be read gives an empty
// list, and an error midway keeps what was found so far.
std::vector<fs::path> list_database_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_database_file(*it)) files.push_back(it->path());
  }
  // The order of a directory walk is unspecified, so sorting keeps the list the same from call to
  // call.
  std::stable_sort(files.begin(), files.end());
  return files;
}

// Keeps the identity beside the path, so that comparing a new path with the list does not look up
// each listed file again.
struct ListedPath {
  fs::path path;
  FileIdentity identity;
};

// The first path to reach a file wins, so the order of the calls decides which spelling and
// position the list shows.
void push_unique_path(std::vector<ListedPath>& list, fs::path path) {
  FileIdentity identity = identity_of(path);
  for (const ListedPath& listed : list)
    if (listed.identity == identity) return;
  list.push_back({std::move(path), std::move(identity)});
}

RecentDatabaseEntry make_entry(const fs::path& path, const FileIdentity& databases_dir) {
  RecentDatabaseEntry entry;
  entry.path = path_text(path);
  entry.name = database_display_name(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    entry.exists = true;
    entry.size_bytes = static_cast<std::uint64_t>(st.st_size);
    // Committed pages not yet checkpointed live in the WAL: they are part of the database's size.
    struct stat wal {};
    if (::stat((path.native() + "-wal").c_str(), &wal) == 0 && S_ISREG(wal.st_mode))
      entry.size_bytes += static_cast<std::uint64_t>(wal.st_size);
  }
  // Only files directly in the databases folder count as managed, not those in a subfolder of it.
  entry.is_managed = identity_of(path.parent_path()) == databases_dir;
  return entry;
}

// Lets the status be answered even when a table is missing or cannot be read.
std::uint64_t count_or_zero(sqlite3* db, std::string_view table) {
  try {
    return count_rows(db, table);
  } catch (const sqlite::DbError&) {
    return 0;
  }
}

bool is_active(const app::AppRecord& record, const fs::path& path) {
  return record.active_db_path && same_path(fs::path(*record.active_db_path), path);
}

// Ends the work that reads or checkpoints the file beside its connection (the list's readings, the
// background checkpoints): their connections would keep it busy and their snapshots the WAL from emptying.
void stop_work_on_file(app::AppRecord& record) {
  record.readers->cancel();
  record.checkpoints.cancel();
}

// The one place where connection, active path and configured path change together. It changes the
// configuration in memory only; saving it is left to the caller.
void set_active(app::AppRecord& record, std::optional<std::string> path,
                std::optional<sqlite::Connection> connection) {
  // The file the connection leaves holds all its data, so its size tells what it holds.
  stop_work_on_file(record);
  if (record.connection && *record.connection) {
    try {
      // Moves the pages of the WAL into the database file and empties the WAL. The temporary
      // statement is finished at the end of this line, before the connection it belongs to is
      // replaced.
      sqlite::Statement(record.connection->get(), "PRAGMA wal_checkpoint(TRUNCATE);").step();
    } catch (const sqlite::DbError&) {
      // Busy or failed: the pages stay in the WAL file, which SQLite keeps with the database.
    }
  }
  record.connection = std::move(connection);
  record.active_db_path = path;
  record.config.active_db = std::move(path);
}

void close_active(app::AppRecord& record) { set_active(record, std::nullopt, std::nullopt); }

// Removes every recent entry that names the same file as `path`; returns how many were removed.
std::size_t forget_recent(app::AppRecord& record, const fs::path& path) {
  // Taken once for all comparisons; entries for missing files are compared by their normalised
  // path.
  FileIdentity target = identity_of(path);
  auto& recent = record.config.recent_dbs;
  auto before = recent.size();
  recent.erase(
      std::remove_if(recent.begin(), recent.end(),
                     [&](const std::string& entry) { return identity_of(fs::path(entry)) == target; }),
      recent.end());
  return before - recent.size();
}

}  // namespace

OrderedJson to_json(const RecentDatabaseEntry& entry) {
  OrderedJson out = OrderedJson::object();
  out["path"] = entry.path;
  out["name"] = entry.name;
  out["exists"] = entry.exists;
  out["isManaged"] = entry.is_managed;
  out["sizeBytes"] = entry.size_bytes;
  return out;
}

OrderedJson to_json(const DbStatus& status) {
  OrderedJson out = OrderedJson::object();
  out["databasesDir"] = status.databases_dir;
  // Without an active database both keys are still written, with null.
  out["activePath"] = status.active_path ? OrderedJson(*status.active_path) : OrderedJson(nullptr);
  out["activeName"] = status.active_name ? OrderedJson(*status.active_name) : OrderedJson(nullptr);
  out["cacheCount"] = status.cache_count;
  out["waypointCount"] = status.waypoint_count;
  out["logCount"] = status.log_count;
  OrderedJson list = OrderedJson::array();
  for (const auto& entry : status.recent_databases) list.push_back(to_json(entry));
  out["recentDatabases"] = std::move(list);
  return out;
}

std::string path_text(const fs::path& path) { return util::sanitize_utf8(path.native()); }

// SQLite may read a name starting with "file:" as a URI. "file:a.db" therefore becomes
// "./file:a.db", which names the same file but no longer has that prefix.
std::string sqlite_file_name(const fs::path& path) {
  const std::string& text = path.native();
  if (text.rfind("file:", 0) == 0) return "./" + text;
  return text;
}

// Returns the bare name without a database ending, so callers can add their own; throws when
// nothing usable is left.
std::string validate_database_file_name(std::string_view name) {
  std::string_view bare = util::trim_unicode(name);
  // Repeated endings go as well: "touren.db.db" gives "touren", and "touren.sqlite.db" loses ".db"
  // first and then ".sqlite". The comparison minds case, so ".DB" stays part of the name.
  for (std::string_view ending :
       {std::string_view(".db"), std::string_view(".sqlite"), std::string_view(".sqlite3")})
    while (bare.size() >= ending.size() && bare.substr(bare.size() - ending.size()) == ending)
      bare.remove_suffix(ending.size());
  // Removing an ending can expose white space, as in "Touren .db".
  bare = util::trim_unicode(bare);
  if (bare.empty()) fail("Bitte einen gültigen Datenbanknamen eingeben.");

  // Both would name a folder rather than a file.
  bool invalid = bare == "." || bare == "..";
  for (std::size_t i = 0; i < bare.size() && !invalid; ++i) {
    auto c = static_cast<unsigned char>(bare[i]);
    // With slashes ruled out, the name joined to a folder stays directly in that folder.
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) invalid = true;
    if (c <= 0x1F || c == 0x7F) invalid = true;
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < bare.size()) {
      auto next = static_cast<unsigned char>(bare[i + 1]);
      if (next >= 0x80 && next <= 0x9F) invalid = true;
    }
  }
  if (invalid) fail("Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |).");
  return std::string(bare);
}

bool same_path(const fs::path& a, const fs::path& b) { return identity_of(a) == identity_of(b); }

namespace {

// The path without a "-wal", "-shm" or "-journal" ending, or nothing when it has none.
std::optional<fs::path> companion_base(const fs::path& path) {
  // "a.db-wal" gives "a.db". The suffix must be shorter than the whole text, so a path that is
  // just "-wal" has no base.
  const std::string& text = path.native();
  for (std::string_view suffix : {"-wal", "-shm", "-journal"})
    if (text.size() > suffix.size() && text.ends_with(suffix))
      return fs::path(text.substr(0, text.size() - suffix.size()));
  return std::nullopt;
}

// Whether `path` is `folder` or lies inside it, after resolving "..", "." and the links of its existing part.
bool lies_in(const fs::path& path, const FileIdentity& folder) {
  if (!folder.exists) return false;
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  // Climbs from the path to the root and compares each level by identity. The root is its own
  // parent, which ends the walk.
  for (fs::path at = full;; at = at.parent_path()) {
    if (identity_of(at) == folder) return true;
    if (at == at.parent_path() || at.empty()) return false;
  }
}

}  // namespace

// Tells which kind of protected file a write to `target` would hit, the active database being
// tested first. A companion such as "a.db-wal" is judged together with its base "a.db", since
// overwriting it would damage that database too.
KeptFile kept_file_at(const app::AppRecord& record, const fs::path& target) {
  std::vector<fs::path> names{target};
  if (auto base = companion_base(target)) names.push_back(std::move(*base));
  for (const fs::path& name : names)
    if (is_active(record, name) && file_exists(name)) return KeptFile::ActiveDatabase;
  for (const fs::path& name : names) {
    // A recent entry protects only a file that exists; the name of one long gone is free again.
    if (!file_exists(name)) continue;
    for (const std::string& entry : record.config.recent_dbs)
      if (same_path(fs::path(entry), name)) return KeptFile::Database;
  }
  // The data folder is taken to be the folder of the settings file, so without a settings path
  // there is none to protect.
  if (record.settings_path.empty()) return KeptFile::None;
  const FileIdentity data_dir = identity_of(record.settings_path.parent_path());
  if (!lies_in(target, data_dir)) return KeptFile::None;
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(fs::absolute(target, ec), ec);
  if (!ec && full.has_parent_path() && identity_of(full.parent_path()) == identity_of(record.databases_dir)) {
    // In the databases folder anything present counts as a database, listed as recent or not, even
    // a link whose target is missing. Only a free name gets the milder answer that backup_database
    // accepts.
    for (const fs::path& name : names)
      if (anything_at(name)) return KeptFile::Database;
    return KeptFile::NewDatabaseName;
  }
  return KeptFile::DataFolder;
}

void check_no_nul(const fs::path& target) {
  // System calls take a path only up to its first NUL, so the path checked and the path written
  // could differ.
  if (target.native().find('\0') != std::string::npos) fail("Der Zielpfad enthält ein NUL-Zeichen.");
}

void check_write_target(const app::AppRecord& record, const fs::path& target) {
  check_no_nul(target);
  // Only None returns. The other cases end in fail, which throws, so they need no break.
  switch (kept_file_at(record, target)) {
    case KeptFile::None:
      return;
    case KeptFile::ActiveDatabase:
    case KeptFile::Database:
      fail("Zielpfad '{}' ist eine Datenbank von Trevanto und wird nicht überschrieben.", path_text(target));
    case KeptFile::NewDatabaseName:
    case KeptFile::DataFolder:
      fail("Zielpfad '{}' liegt im Datenordner von Trevanto; bitte einen anderen Ort wählen.",
           path_text(target));
  }
}

// Takes the mutex itself, while the overload on a record relies on the caller holding it. Without
// an AppState only the NUL test applies.
void check_write_target(app::AppHandle& app, const fs::path& target) {
  check_no_nul(target);
  app::AppState* state = app::get_app_state(app);
  if (!state) return;
  std::lock_guard lock(state->mutex);
  check_write_target(state->record, target);
}

std::string database_display_name(const fs::path& path) {
  fs::path file = path.filename();
  // A path with a trailing slash has no file name, so the whole path is shown instead;
  // "/x/touren.db" gives "touren".
  if (file.empty() || file == "." || file == "..") return path_text(path);
  return path_text(file.stem());
}

// Neither removes duplicates nor limits the length; remember_recent_database does both around it.
void prepend_recent_database(std::vector<std::string>& recent, std::string path) {
  recent.insert(recent.begin(), std::move(path));
}

void remember_recent_database(app::AppRecord& record, const fs::path& path) {
  // Dropping the old entry first moves a known file to the front instead of listing it twice, and
  // the newest spelling of its path stays.
  forget_recent(record, path);
  auto& recent = record.config.recent_dbs;
  prepend_recent_database(recent, path_text(path));
  // With 15 entries and a new file the list reaches 16, and the last one falls off.
  if (recent.size() > kMaxRecentDatabases) recent.resize(kMaxRecentDatabases);
}

// Builds the whole answer anew from the record, the open connection and the file system, and
// changes nothing in the record.
DbStatus refresh_db_status(const app::AppRecord& record) {
  DbStatus status;
  status.databases_dir = path_text(record.databases_dir);
  if (record.active_db_path) {
    status.active_path = *record.active_db_path;
    status.active_name = database_display_name(fs::path(*record.active_db_path));
  }
  // The active path can be set while no connection is open, for instance when reopening failed
  // after a rename; the counts are then not read.
  if (record.connection && *record.connection) {
    sqlite3* db = record.connection->get();
    status.cache_count = count_or_zero(db, "caches");
    status.waypoint_count = count_or_zero(db, "waypoints");
    status.log_count = count_or_zero(db, "cache_logs");
  }

  std::vector<ListedPath> listed;
  // Recent entries come first and keep their order, including those whose file is gone. Files of
  // the databases folder follow by path, unless a recent entry already names them.
  for (const std::string& entry : record.config.recent_dbs) push_unique_path(listed, fs::path(entry));
  for (fs::path& file : list_database_files(record.databases_dir)) push_unique_path(listed, std::move(file));

  FileIdentity databases_dir = identity_of(record.databases_dir);
  status.recent_databases.reserve(listed.size());
  for (const ListedPath& item : listed)
    status.recent_databases.push_back(make_entry(item.path, databases_dir));
  return status;
}

// Probes, opens and prepares the new database before set_active touches the record, so a failure
// at one of these steps leaves the former database active.
DbStatus open_database_file(app::AppRecord& record, const fs::path& path) {
  // open_connection creates a file that does not exist, as create_database relies on, so a
  // mistyped path has to be caught first.
  if (!file_exists(path)) fail("Datenbankdatei '{}' wurde nicht gefunden.", path_text(path));
  probe_database_file(sqlite_file_name(path));
  sqlite::Connection connection;
  try {
    connection = open_connection(sqlite_file_name(path));
  } catch (const sqlite::DbError& e) {
    fail("SQLite-Datenbank '{}' konnte nicht geöffnet werden: {}", path_text(path), e.what());
  }
  init_schema(connection.get());
  set_active(record, path_text(path), std::move(connection));
  remember_recent_database(record, path);
  app::save_persisted_config(record);
  return refresh_db_status(record);
}

// ---------------------------------------------------------------------------------------------------------
// Commands

namespace {

DbStatus create_database(app::AppRecord& record, std::string_view name) {
  std::string bare = validate_database_file_name(name);
  std::error_code ec;
  // The error of this call is not looked at; the call for the file's folder below reports it.
  fs::create_directories(record.databases_dir, ec);
  fs::path file = record.databases_dir / (bare + ".db");
  // Tests without following links, so a link with a missing target also counts as taken.
  if (anything_at(file)) fail("Eine Datenbank mit dem Namen '{}' existiert bereits.", bare);
  fs::path folder = file.parent_path();
  fs::create_directories(folder, ec);
  if (ec) fail("Ordner '{}' konnte nicht erstellt werden: {}", path_text(folder), system_message(ec));

  sqlite::Connection connection;
  try {
    connection = open_connection(sqlite_file_name(file));
  } catch (const sqlite::DbError& e) {
    fail("SQLite-Datenbank '{}' konnte nicht angelegt werden: {}", path_text(file), e.what());
  }
  try {
    init_schema(connection.get());
  } catch (const Error&) {
    // The file is ours and new: leave nothing half made behind.
    connection.close();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) remove_quietly(with_suffix(file, suffix));
    throw;
  }
  // Reached only with a complete schema; until here the former database has stayed active.
  set_active(record, path_text(file), std::move(connection));
  remember_recent_database(record, file);
  app::save_persisted_config(record);
  return refresh_db_status(record);
}

DbStatus delete_database(app::AppRecord& record, const fs::path& path) {
  // Which recent entries name this file must be decided while it still exists.
  FileIdentity target = identity_of(path);
  // Readers and background checkpoints hold connections of their own, which must end before the
  // file goes.
  stop_work_on_file(record);
  if (is_active(record, path)) close_active(record);
  // A file that is already gone is no error; its entry is still dropped from the list.
  if (anything_at(path)) {
    std::error_code ec;
    fs::remove(path, ec);
    // Throws before the companions are removed, so a database that could not be deleted keeps its
    // WAL with the pages in it.
    if (ec) fail("Datenbankdatei '{}' konnte nicht gelöscht werden: {}", path_text(path), system_message(ec));
  }
  remove_quietly(with_suffix(path, "-wal"));
  remove_quietly(with_suffix(path, "-shm"));
  auto& recent = record.config.recent_dbs;
  recent.erase(std::remove_if(recent.begin(), recent.end(),
                              [&](const std::string& entry) {
                                // Once the file is gone, its own entry no longer yields the device
                                // and inode kept in `target`, so the text is compared as well.
                                return entry == path.native() || identity_of(fs::path(entry)) == target;
                              }),
               recent.end());
  app::save_persisted_config(record);
  return refresh_db_status(record);
}

// Forgets the database but leaves the file on disk. One lying in the databases folder therefore
// still shows up in the status, as a file of that folder.
DbStatus remove_recent_database(app::AppRecord& record, const fs::path& path) {
  forget_recent(record, path);
  if (is_active(record, path)) close_active(record);
  app::save_persisted_config(record);
  return refresh_db_status(record);
}

struct CheckpointOutcome {
  bool busy = false;
  std::string error;
};

CheckpointOutcome checkpoint(sqlite3* db) {
  CheckpointOutcome outcome;
  try {
    sqlite::Statement statement(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    if (statement.step() && statement.column_int64(0) != 0) outcome.busy = true;
  } catch (const sqlite::DbError& e) {
    outcome.error = e.what();
    // The low byte is the primary code; extended codes add to it in the higher bits.
    // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5, which is SQLITE_BUSY.
    if ((e.code() & 0xFF) == SQLITE_BUSY || (e.code() & 0xFF) == SQLITE_LOCKED) outcome.busy = true;
  }
  return outcome;
}

// Checkpoints and closes every connection of ours to the file. Returns the reason why the file is not at
// rest (committed pages that only its "-wal" file holds), or nothing.
std::optional<std::string> bring_to_rest(app::AppRecord& record, const fs::path& path, bool active) {
  // When the file is the active one, the record's connection is closed here, whatever the outcome,
  // so the caller has to open one again.
  CheckpointOutcome outcome;
  stop_work_on_file(record);
  if (active && record.connection && *record.connection) {
    outcome = checkpoint(record.connection->get());
    record.connection.reset();
  } else {
    try {
      // Opened only for the checkpoint; it closes at the end of this block, before the WAL file is
      // measured.
      sqlite::Connection temporary = open_connection(sqlite_file_name(path));
      outcome = checkpoint(temporary.get());
    } catch (const sqlite::DbError&) {
      // Not openable: whether committed pages wait in the WAL file is decided below.
    }
  }
  if (outcome.busy)
    return outcome.error.empty()
               ? std::string("die Datenbank wird noch von einer anderen Verbindung verwendet")
               : outcome.error;
  std::error_code ec;
  fs::path wal = with_suffix(path, "-wal");
  // A missing WAL sets `ec`, and like an empty one it means that nothing is pending.
  auto size = fs::file_size(wal, ec);
  if (!ec && size > 0)
    return fmt::format("die WAL-Datei '{}' enthält noch nicht übernommene Änderungen", path_text(wal));
  return std::nullopt;
}

// Gives the file its new name; never replaces another file.
std::error_code rename_file(const fs::path& from, const fs::path& to) {
  if (anything_at(to)) {
    // Only reached when both names are the same file (a letter-case change on a case-folding file system).
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  }
  // Checks and renames in one step, so a file that appears at the new name after the test above is
  // not replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int error = errno;
  // These two say that the file system or kernel does not know the flag or the call. Other errors,
  // such as EEXIST for a taken name, are real answers and go back to the caller.
  if (error != EINVAL && error != ENOSYS) return {error, std::generic_category()};
  // File systems without RENAME_NOREPLACE: a hard link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  if (::unlink(from.c_str()) != 0) {
    // Saved before the next unlink can overwrite errno. That unlink takes the new name away again,
    // so the file keeps only its old one.
    int unlink_error = errno;
    ::unlink(to.c_str());
    return {unlink_error, std::generic_category()};
  }
  return {};
}

// Gives the record a connection to the unchanged file again. It does not throw on these errors,
// because the caller still has the actual cause of the failed rename to report.
void reopen_after_failed_rename(app::AppRecord& record, const fs::path& old_path) {
  try {
    sqlite::Connection connection = open_connection(sqlite_file_name(old_path));
    try {
      init_schema(connection.get());
    } catch (const Error&) {
    }
    record.connection = std::move(connection);
  } catch (const sqlite::DbError&) {
    record.connection.reset();
  }
}

// Checks the names first, then checkpoints and closes the database, renames the file, carries over
// its WAL and its recent entries, and reopens it if it was active.
DbStatus rename_database(app::AppRecord& record, const fs::path& old_path, std::string_view new_name) {
  if (!file_exists(old_path)) fail("Datenbankdatei '{}' wurde nicht gefunden.", path_text(old_path));
  std::string bare = validate_database_file_name(new_name);
  fs::path folder = old_path.parent_path();
  if (folder.empty()) fail("Zielordner der Datenbank konnte nicht ermittelt werden.");
  // The extension is kept: renaming "a.sqlite" to "b" gives "b.sqlite".
  fs::path new_path = folder / (bare + "." + database_extension(old_path));
  if (old_path.native() == new_path.native()) return refresh_db_status(record);
  // On a file system that ignores letter case, "touren.db" already exists when "Touren.db" is to
  // be renamed; it is the same file, so the rename goes on.
  if (anything_at(new_path) && !same_path(old_path, new_path))
    fail("Eine Datenbank mit dem Namen '{}' existiert bereits.", bare);

  // Both are determined while the old name still leads to the file.
  FileIdentity old_identity = identity_of(old_path);
  bool active = is_active(record, old_path);
  if (auto not_at_rest = bring_to_rest(record, old_path, active)) {
    if (active) reopen_after_failed_rename(record, old_path);
    fail("Datenbank '{}' konnte nicht umbenannt werden: {}", path_text(old_path), *not_at_rest);
  }
  // SQLite rebuilds the "-shm" file from the WAL when it needs one, so it can go.
  remove_quietly(with_suffix(old_path, "-shm"));
  if (std::error_code ec = rename_file(old_path, new_path)) {
    if (active) reopen_after_failed_rename(record, old_path);
    fail("Datenbank '{}' konnte nicht umbenannt werden: {}", path_text(old_path), system_message(ec));
  }
  fs::path old_wal = with_suffix(old_path, "-wal");
  std::error_code ec;
  auto wal_size = fs::file_size(old_wal, ec);
  // SQLite finds a WAL by the name of its database, so one that holds pages has to move along; an
  // empty one is just removed.
  if (!ec && wal_size > 0)
    fs::rename(old_wal, with_suffix(new_path, "-wal"), ec);
  else if (anything_at(old_wal))
    remove_quietly(old_wal);

  bool replaced = false;
  std::string new_text = path_text(new_path);
  for (std::string& entry : record.config.recent_dbs) {
    if (entry == old_path.native() || identity_of(fs::path(entry)) == old_identity) {
      // Replaced in place, so a rename does not change the entry's position in the list.
      entry = new_text;
      replaced = true;
    }
  }
  if (!replaced) prepend_recent_database(record.config.recent_dbs, new_text);

  if (active) {
    sqlite::Connection connection;
    try {
      connection = open_connection(sqlite_file_name(new_path));
    } catch (const sqlite::DbError& e) {
      fail("Umbenannte Datenbank '{}' konnte nicht geöffnet werden: {}", new_text, e.what());
    }
    init_schema(connection.get());
    // bring_to_rest has already closed the former connection, so set_active has nothing to
    // checkpoint here.
    set_active(record, new_text, std::move(connection));
  }
  app::save_persisted_config(record);
  return refresh_db_status(record);
}

// ---- backup ----

// The backup's path: a target without an extension takes the source's (or "db").
fs::path backup_target_path(const fs::path& source, const fs::path& requested) {
  std::string text = requested.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();  // "dir/" names the file "dir"
  fs::path target(text);
  // "/b/copy" for the source "a.sqlite" becomes "/b/copy.sqlite", whereas "/b/v1.2" already has
  // the extension ".2" and stays.
  if (!target.filename().extension().empty()) return target;
  return fs::path(text + "." + database_extension(source));
}

// Used for files and for folders. Syncing the folder makes a rename inside it durable; a failure
// is ignored, as the copy itself exists.
void sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void vacuum_into(sqlite3* db, const fs::path& file) {
  // Writes a consistent copy that includes committed pages still in the WAL. SQLite accepts only a
  // missing or empty target, and binding the name saves quoting it.
  sqlite::Statement statement(db, "VACUUM INTO ?1");
  statement.bind(1, file.native());
  statement.run();
}

// Copies into a temporary file beside the target and renames it over the target only when it is
// complete, so a failed copy leaves an existing backup untouched. Returns the path written, which
// may have gained an extension.
std::string backup_database(app::AppRecord& record, const fs::path& source,
                            const fs::path& requested_target) {
  if (!file_exists(source)) fail("Datenbankdatei '{}' wurde nicht gefunden.", path_text(source));
  // A blank target would name "./.db" in the working folder; a bare folder has no file name.
  const fs::path requested_name = fs::path(requested_target.native()).filename();
  if (util::trim_unicode(requested_target.native()).empty() || requested_name == "." ||
      requested_name == "..")
    fail("Bitte einen Zielpfad für das Backup angeben.");
  check_no_nul(requested_target);
  fs::path target = backup_target_path(source, requested_target);
  // Compared after the extension has been added, since only then is the final name known.
  if (same_path(source, target) || is_active(record, target))
    fail("Zielpfad für das Backup darf nicht mit der Quelldatenbank identisch sein.");
  // A new database name in the databases folder is a fine place for a copy; any other file we keep is not.
  if (kept_file_at(record, target) != KeptFile::NewDatabaseName) check_write_target(record, target);

  std::error_code ec;
  fs::path folder = target.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) fail("Zielordner '{}' konnte nicht erstellt werden: {}", path_text(folder), system_message(ec));
  }
  fs::path absolute_target = fs::absolute(target, ec);
  if (ec) absolute_target = target;
  // Named by a fixed prefix and noted, so that a start after a crash removes it.
  util::TemporaryPath temporary(util::TemporaryPath::Kind::File, absolute_target.parent_path(),
                                std::string(util::kTemporaryPrefix) + "backup-");
  if (temporary.path().empty())
    fail("Backup konnte nicht erstellt werden: {}", errno_message(temporary.error()));

  try {
    // The active database is copied through its own open connection instead of a second one.
    if (is_active(record, source) && record.connection && *record.connection) {
      vacuum_into(record.connection->get(), temporary.path());
    } else {
      // Read-only: copying a file must not change it (no journal mode is set on a file of another program).
      const std::string name = sqlite_file_name(source);
      sqlite3* handle = nullptr;
      const int rc = sqlite3_open_v2(name.c_str(), &handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
      // Takes the handle before the result is checked, because sqlite3_open_v2 usually returns one
      // even on failure, and it has to be closed.
      sqlite::Connection connection(handle);
      if (rc != SQLITE_OK)
        fail("Quelldatenbank '{}' konnte nicht geöffnet werden: {}", path_text(source),
             handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
      // Another program may hold a lock on the source, so SQLite retries for up to 5000
      // milliseconds before it reports busy.
      sqlite3_busy_timeout(handle, 5000);
      vacuum_into(connection.get(), temporary.path());
    }
  } catch (const sqlite::DbError& e) {
    fail("Backup konnte nicht erstellt werden: {}", e.what());
  }
  sync_file(temporary.path());

  // Must be asked before the rename, after which something is there in either case.
  bool replaced = anything_at(target);
  // Both names lie in the same folder, so the rename swaps the file in one step without copying.
  fs::rename(temporary.path(), target, ec);
  if (ec) {
    if (replaced)
      fail("Vorhandene Zieldatei '{}' konnte nicht überschrieben werden: {}", path_text(target),
           system_message(ec));
    fail("Backup konnte nicht erstellt werden: {}", system_message(ec));
  }
  temporary.release();
  if (replaced) {
    // Companion files of the replaced database must not be applied to the new copy.
    remove_quietly(with_suffix(target, "-wal"));
    remove_quietly(with_suffix(target, "-shm"));
  }
  sync_file(absolute_target.parent_path());
  return path_text(target);
}

// ---- command wiring ----

app::AppState& app_state(app::Call& call) { return app::arg_state<app::AppState>(call, "AppState"); }

// A command reads its arguments first (an argument error is answered, not logged) and then runs its work.
using StatusWork = std::function<DbStatus(app::AppRecord&)>;
using ReadArguments = std::function<StatusWork(app::Call&)>;

// Registers a command that answers with a DbStatus. `read` runs before the lock is taken and
// outside the error log; the work it returns runs with the mutex held.
void add_status_command(app::Dispatcher& dispatcher, std::string name, std::string tag, ReadArguments read) {
  dispatcher.add(std::move(name), app::Mode::Sync,
                 [tag = std::move(tag), read = std::move(read)](app::Call& call) -> app::Answer {
                   StatusWork work = read(call);
                   app::AppState& state = app_state(call);
                   std::lock_guard lock(state.mutex);
                   // Commands with an empty tag answer their errors without logging them.
                   if (tag.empty()) return to_json(work(state.record));
                   return to_json(log_command_error(tag, [&] { return work(state.record); }));
                 });
}

fs::path path_arg(app::Call& call, std::string_view key) { return fs::path(app::arg_text(call, key)); }

}  // namespace

void register_database_file_commands(app::Dispatcher& dispatcher) {
  add_status_command(dispatcher, "get_db_status", "", [](app::Call&) -> StatusWork {
    return [](app::AppRecord& record) { return refresh_db_status(record); };
  });
  add_status_command(dispatcher, "create_database", "db.create", [](app::Call& call) -> StatusWork {
    return [name = app::arg_text(call, "name")](app::AppRecord& record) {
      return create_database(record, name);
    };
  });
  add_status_command(dispatcher, "open_database", "db.open", [](app::Call& call) -> StatusWork {
    return
        [path = path_arg(call, "path")](app::AppRecord& record) { return open_database_file(record, path); };
  });
  add_status_command(dispatcher, "rename_database", "db.rename", [](app::Call& call) -> StatusWork {
    // Read in separate statements, so a missing "path" is reported before a missing "newName".
    fs::path path = path_arg(call, "path");
    std::string new_name = app::arg_text(call, "newName");
    return [path, new_name](app::AppRecord& record) { return rename_database(record, path, new_name); };
  });
  add_status_command(dispatcher, "delete_database", "db.delete", [](app::Call& call) -> StatusWork {
    return [path = path_arg(call, "path")](app::AppRecord& record) { return delete_database(record, path); };
  });
  add_status_command(dispatcher, "remove_recent_database", "", [](app::Call& call) -> StatusWork {
    return [path = path_arg(call, "path")](app::AppRecord& record) {
      return remove_recent_database(record, path);
    };
  });

  // A failure of the task itself is answered but not logged.
  dispatcher.add(
      "backup_database", app::Mode::Async,
      [](app::Call& call) -> app::Answer {
        fs::path source = path_arg(call, "sourcePath");
        fs::path target = path_arg(call, "targetPath");
        app::AppState& state = app_state(call);
        std::string written = log_command_error("db.backup", [&] {
          // Held for the whole copy, so commands that need the same mutex wait until the backup is
          // done.
          std::lock_guard lock(state.mutex);
          return backup_database(state.record, source, target);
        });
        return Json(written);
      },
      "", "Backup-Task fehlgeschlagen: ");
}

}  // namespace trevanto::db
