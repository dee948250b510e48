/*
 * Copies or moves selected caches, with their waypoints, attributes and logs, from the active
 * database into another one. A run picks and opens the target, reads the whole selection into
 * memory, writes it in one transaction, and only after that commit deletes moved caches from the
 * source, so an interrupted move leaves caches in both databases. The column lists drive the
 * reading, the SQL and the binding alike, so their order fixes the position of every value between
 * the stages. The registered command holds the AppState mutex for the whole run, because the run
 * uses and changes the shared record.
 */
#include "db/transfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/record_reader.h"
#include "app/settings_file.h"
#include "db/cache_editing.h"
#include "db/cache_fields.h"
#include "db/database_files.h"
#include "db/description_index.h"
#include "db/progress.h"
#include "db/schema.h"
#include "sqlite/row_reader.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/temporary_files.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace fs = std::filesystem;

namespace {

// ---- column kinds and values ----

using Kind = SqlType;

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The name is pasted into SQL text unescaped, so it must be a fixed column name. The kind selects
// the reader in read_value.
struct Column {
  const char* name;
  Kind kind;
};

// The columns of `caches` a transfer copies, in the order of the cache field table's copy places.
const std::vector<Column>& cache_columns() {
  // Built once on first use and never changed afterwards, so references and spans over it stay
  // valid for the life of the program.
  static const std::vector<Column> columns = [] {
    std::vector<Column> out;
    for (const CacheField* field : cache_copy_fields()) out.push_back({field->column, sql_type(*field)});
    return out;
  }();
  return columns;
}

// An unknown name is a programming error, not bad input, hence the abort. Callers keep the result
// in a static, so the linear search runs once per use.
std::size_t cache_column_index(std::string_view name) {
  const auto& columns = cache_columns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == name) return i;
  std::abort();  // not a copied column
}

// The SELECT, the INSERT and the flattened rows share this order. Three waypoints are stored as 30
// consecutive values, ten for each.
constexpr std::array<Column, 10> kWaypointColumns{{
    {"code", Kind::Text},
    {"parent_gc_code", Kind::Text},
    {"prefix", Kind::Text},
    {"name", Kind::Text},
    {"waypoint_type", Kind::Text},
    {"lat", Kind::Real},
    {"lon", Kind::Real},
    {"comment", Kind::OptText},
    {"url", Kind::OptText},
    {"updated_at", Kind::Text},
}};

// gc_code is left out because the writer binds the owning cache's code itself as ?1 and these
// three as ?2 to ?4. That INSERT is written out by hand, so a new column here must be added there
// too.
constexpr std::array<Column, 3> kAttributeColumns{{
    {"attribute_id", Kind::Int},
    {"inc", Kind::Int},
    {"name", Kind::Text},
}};

constexpr std::array<Column, 10> kLogColumns{{
    {"log_id", Kind::Text},
    {"gc_code", Kind::Text},
    {"log_date", Kind::Text},
    {"log_type", Kind::Text},
    {"finder", Kind::Text},
    {"finder_id", Kind::OptText},
    {"text", Kind::Text},
    {"encoded", Kind::Int},
    {"log_lat", Kind::OptReal},
    {"log_lon", Kind::OptReal},
}};

// A column that does not read as its kind is not reported here: the Row remembers the error and
// read_row asks for it afterwards. An absent optional becomes monostate, which bind_value turns
// back into NULL.
Value read_value(sqlite::Row& row, int index, Kind kind) {
  auto opt = [](auto&& value) -> Value { return value ? Value(*value) : Value(); };
  switch (kind) {
    case Kind::Text:
      return row.text(index);
    case Kind::OptText:
      return opt(row.opt_text(index));
    case Kind::Real:
      return row.real(index);
    case Kind::OptReal:
      return opt(row.opt_real(index));
    case Kind::Int:
      return row.integer(index);
    case Kind::OptInt:
      return opt(row.opt_integer(index));
  }
  return {};
}

// Appends the current row's values to `out`; false (with `error`) when a column does not read as its kind.
bool read_row(sqlite3_stmt* stmt, std::span<const Column> columns, std::vector<Value>& out,
              std::string& error) {
  sqlite::Row row(stmt);
  // `out` may already hold earlier rows of the same list. When the third log fails, start is 20
  // and the list shrinks back to 20 values, so it only ever contains whole rows.
  std::size_t start = out.size();
  for (std::size_t i = 0; i < columns.size(); ++i)
    out.push_back(read_value(row, static_cast<int>(i), columns[i].kind));
  if (row.ok()) return true;
  out.resize(start);
  error = row.error();
  return false;
}

// Parameter indexes start at 1, as in SQLite. The visit picks the bind overload by the type
// actually held, so an integer is bound as an integer and monostate as NULL.
void bind_value(sqlite::Statement& statement, int index, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          statement.bind_null(index);
        else
          statement.bind(index, v);
      },
      value);
}

// Binds `width` values starting at `first` as ?1 to ?width.
void bind_values(sqlite::Statement& statement, const std::vector<Value>& values, std::size_t first,
                 std::size_t width) {
  // For the second log of a list, first is 10 and values[10] to values[19] go to ?1 to ?10.
  for (std::size_t i = 0; i < width; ++i) bind_value(statement, static_cast<int>(i + 1), values[first + i]);
}

std::string column_list(std::span<const Column> columns) {
  std::string out;
  for (const Column& column : columns) {
    if (!out.empty()) out += ", ";
    out += column.name;
  }
  return out;
}

// A count of 3 gives "?1, ?2, ?3". The numbers match the indexes that bind_values uses.
std::string parameter_list(std::size_t count) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) out += (i > 1 ? ", ?" : "?") + std::to_string(i);
  return out;
}

// All three parts go into the SQL as they are, so pass constants only; outside values belong in
// the ?1 of the condition.
std::string select_sql(std::span<const Column> columns, const char* table, const char* where) {
  return fmt::format("SELECT {} FROM {} WHERE {}", column_list(columns), table, where);
}

// An upsert changes an existing row in place, so it keeps its id; INSERT OR REPLACE would delete
// the row and insert a new one.
std::string cache_upsert_sql() {
  std::string set;
  for (const Column& column : cache_columns()) {
    std::string_view name = column.name;
    // The conflict key already equals the incoming value, so there is nothing to set.
    if (name == "gc_code") continue;
    if (!set.empty()) set += ", ";
    // These two keep the target's value when the source has NULL; the other columns are
    // overwritten even with NULL. holds_copy makes the same exception for the same two names, so
    // change both together.
    if (name == "elevation" || name == "found_log_id")
      set += fmt::format("{0} = COALESCE(excluded.{0}, caches.{0})", name);
    else
      set += fmt::format("{0} = excluded.{0}", name);
  }
  return fmt::format("INSERT INTO caches ({}) VALUES ({}) ON CONFLICT(gc_code) DO UPDATE SET {}",
                     column_list(cache_columns()), parameter_list(cache_columns().size()), set);
}

// SQLite accepts `key` only if a unique constraint or primary key covers it. Columns missing from
// `updated` are stored for a new row but left untouched on an existing one.
std::string child_upsert_sql(const char* table, std::span<const Column> columns, const char* key,
                             std::span<const char* const> updated) {
  std::string set;
  for (const char* name : updated)
    set += fmt::format("{}{} = excluded.{}", set.empty() ? "" : ", ", name, name);
  return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT({}) DO UPDATE SET {}", table,
                     column_list(columns), parameter_list(columns.size()), key, set);
}

// ---- the request ----

enum class Policy { Skip, Newer, Overwrite };

// The match is exact and case-sensitive, and any text other than these two selects Overwrite.
Policy policy_of(const std::string& text) {
  if (text == "skip") return Policy::Skip;
  if (text == "newer") return Policy::Newer;
  return Policy::Overwrite;
}

// A missing value and a blank one both come out empty, so callers need a single test. The result
// is a view, so the optional must outlive it.
std::string_view trimmed(const std::optional<std::string>& text) {
  return text ? util::trim_unicode(*text) : std::string_view();
}

// Trimmed, blanks dropped, duplicates (ignoring ASCII case) dropped; the first spelling is kept.
std::vector<std::string> normalise_codes(const std::vector<std::string>& codes) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& code : codes) {
    std::string_view trimmed_code = util::trim_unicode(code);
    if (trimmed_code.empty()) continue;
    // The upper-case form serves only as the comparison key: " gc1a " followed by "GC1A" leaves
    // one entry, "gc1a".
    if (!seen.insert(util::ascii_upper(trimmed_code)).second) continue;
    out.emplace_back(trimmed_code);
  }
  return out;
}

// ---- the target file ----

bool anything_at(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link whose destination is gone still counts as
  // occupying the name.
  return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike anything_at: a dangling link is reported as absent here, as is a file
// behind a directory that cannot be searched.
bool metadata_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The flags describe three cases: a new file (is_new), a possibly interrupted move (resumes), or
// an existing database the user picked (neither). choose_target never sets both.
struct TargetChoice {
  fs::path path;
  bool is_new = false;
  // A move into a new database whose name exists: it may be the target of a move that was killed after
  // its commit, which this run then finishes. Anything else keeps the name refused.
  bool resumes = false;
};

[[noreturn]] void fail_name_exists(const fs::path& path) {
  fail("Eine Datenbank mit dem Namen '{}' existiert bereits.", path_text(path.stem()));
}

// Decides only which file is meant and opens nothing. A new name takes precedence over a path when
// both are given, and transfer_label follows the same order.
TargetChoice choose_target(const app::AppRecord& record, const TransferCachesRequest& request) {
  if (std::string_view name = trimmed(request.new_target_db_name); !name.empty()) {
    std::string bare = validate_database_file_name(name);
    std::error_code ec;
    // The error is dropped because a missing directory shows up when open() creates the temporary
    // file in it.
    fs::create_directories(record.databases_dir, ec);
    fs::path path = record.databases_dir / (bare + ".db");
    if (anything_at(path)) {
      // The active database can own the requested name too. It must not pass for the target of an
      // earlier move, or the run would resume onto its own source.
      const bool is_source = record.active_db_path && same_path(fs::path(*record.active_db_path), path);
      if (request.mode == "move" && metadata_readable(path) && !is_source) return {path, false, true};
      fail_name_exists(path);
    }
    return {path, true};
  }
  if (std::string_view text = trimmed(request.target_db_path); !text.empty()) {
    fs::path path{std::string(text)};
    if (!metadata_readable(path)) fail("Zieldatenbank wurde nicht gefunden: {}", text);
    return {path, false};
  }
  fail("Bitte eine Zieldatenbank auswählen oder einen neuen Namen eingeben.");
}

// The target's connection for the run. A file that the run created is removed again unless the run
// committed to it.
class TargetDatabase {
 public:
  // Only stores the choice. Nothing on disk is touched before open(), which lets the caller first
  // refuse a target that is the source itself.
  explicit TargetDatabase(TargetChoice choice) : choice_(std::move(choice)) {}
  TargetDatabase(const TargetDatabase&) = delete;
  TargetDatabase& operator=(const TargetDatabase&) = delete;
  ~TargetDatabase() { connection_.close(); }  // before `temporary_` removes an unfinished new file

  // Leaves a connection with the current schema in each of the three cases. Call it once, before
  // get().
  void open() {
    fs::path file = choice_.path;
    if (choice_.is_new) {
      // A new database is written under a temporary name and gets its own only after its commit: a
      // killed run leaves no empty database under the name (the next start removes the temporary).
      if (anything_at(choice_.path))
        fail("Eine Datenbank mit dem Namen '{}' existiert bereits.", path_text(choice_.path.stem()));
      // The temporary file lies in the target's own directory because a rename cannot cross file
      // systems.
      temporary_.emplace(util::TemporaryPath::Kind::File, choice_.path.parent_path(),
                         std::string(util::kTemporaryPrefix) + "newdb-");
      if (temporary_->path().empty())
        fail("Zieldatenbank konnte nicht geöffnet werden: {}", std::strerror(temporary_->error()));
      file = temporary_->path();
    } else if (choice_.resumes) {
      // Only a database of ours can be the target of an earlier move.
      try {
        // Probing, opening and migrating share one try block, so any failure while resuming is
        // reported as a name already taken, just as if no resume had been attempted.
        probe_database_file(sqlite_file_name(file));
        connection_ = open_connection(sqlite_file_name(file));
        init_schema(connection_.get());
      } catch (const std::exception&) {
        fail_name_exists(choice_.path);
      }
    } else {
      // The probe has to come before the connection, since opening requests write-ahead logging
      // and init_schema writes tables, which would alter a foreign file.
      probe_database_file(sqlite_file_name(file));
    }
    // Already set when resuming. For a new database the file is still empty, and init_schema
    // creates the whole schema in it.
    if (!connection_) {
      try {
        connection_ = open_connection(sqlite_file_name(file));
      } catch (const sqlite::DbError& e) {
        fail("Zieldatenbank konnte nicht geöffnet werden: {}", e.what());
      }
      init_schema(connection_.get());
    }
    // All rows go into one transaction: a larger page cache spares re-reads of the indexes it grows.
    sqlite3_exec(connection_.get(), "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  }

  sqlite3* get() const { return connection_.get(); }
  // The final name, even while a new database's rows still sit in the temporary file.
  const fs::path& path() const { return choice_.path; }
  bool is_new() const { return choice_.is_new; }
  bool resumes() const { return choice_.resumes; }

  // After the commit: a new database takes its name (never replacing a file that took it meanwhile).
  void keep() {
    // An existing or resumed target already has its name, so only a new one needs the steps below.
    if (!temporary_) return;
    // Only the main file is renamed, so committed rows still in the write-ahead log must be moved
    // into it first.
    sqlite3_exec(connection_.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    connection_.close();  // the last connection: SQLite removes the emptied "-wal" file
    const fs::path& from = temporary_->path();
    // RENAME_NOREPLACE tests and renames in one step. A separate check like the one in open()
    // would leave a gap in which another file could appear and be overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, choice_.path.c_str(), RENAME_NOREPLACE) != 0) {
      // errno is saved at once because later calls may change it.
      const int error = errno;
      if (error == EEXIST)
        fail("Eine Datenbank mit dem Namen '{}' existiert bereits.", path_text(choice_.path.stem()));
      fail("Zieldatenbank konnte nicht gespeichert werden: {}", std::strerror(error));
    }
    // From here on the file is a finished database, and the TemporaryPath must no longer remove
    // it.
    temporary_->release();
    // SQLite names its side files after the database file, so any remaining under the temporary
    // name would belong to nothing. Failing to remove them does not fail the run.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ec;
      fs::remove(fs::path(from.native() + suffix), ec);
    }
  }

 private:
  TargetChoice choice_;
  // Filled only for a new database; keep() relies on that to tell the cases apart.
  std::optional<util::TemporaryPath> temporary_;
  sqlite::Connection connection_;
};

// ---- phase 1: reading the source ----

struct TransferredCache {
  // One value per entry of cache_columns(), in the same order.
  std::vector<Value> row;                          // the copied cache columns
  std::vector<Value> waypoints, attributes, logs;  // flattened rows of their column lists

  // Relies on gc_code being the first copied column and on it being read as text; otherwise
  // std::get throws.
  const std::string& gc_code() const { return std::get<std::string>(row[0]); }
  const std::string& imported_at() const {
    static const std::size_t index = cache_column_index("imported_at");
    return std::get<std::string>(row[index]);
  }
  // The division leaves no remainder, because read_row appends a whole row or nothing.
  std::size_t waypoint_count() const { return waypoints.size() / kWaypointColumns.size(); }
  std::size_t log_count() const { return logs.size() / kLogColumns.size(); }
};

// `text` is a format string with one placeholder for SQLite's message. It arrives as a parameter,
// so fmt has to check it at run time.
sqlite::Statement prepare_or_fail(sqlite3* db, const std::string& sql, const char* text) {
  try {
    return sqlite::Statement(db, sql);
  } catch (const sqlite::DbError& e) {
    throw Error(fmt::format(fmt::runtime(text), e.what()));
  }
}

// Passes SQLite's message on without a phase text; the target's statements use this form.
sqlite::Statement prepare_plain(sqlite3* db, const std::string& sql) {
  try {
    return sqlite::Statement(db, sql);
  } catch (const sqlite::DbError& e) {
    throw Error(e.what());
  }
}

// `columns` must be the list the statement was built from, since values are read by position. It
// is a span, so the list must outlive the query.
struct ChildQuery {
  sqlite::Statement statement;
  std::span<const Column> columns;
  const char* row_error;  // a row that does not read, or a failing step, with the cache's code
};

// Every row of one child list. Unlike a lost cache column, a lost child row would be dropped from the
// copy (and, when moving, from the source too), so it ends the run.
void read_children(ChildQuery& query, const std::string& gc_code, std::vector<Value>& out) {
  // SQLite refuses to bind to a statement that has been stepped and not reset, and this one is
  // reused for each cache.
  query.statement.reset();
  try {
    query.statement.bind(1, gc_code);
  } catch (const sqlite::DbError& e) {
    throw Error(e.what());
  }
  sqlite3_stmt* stmt = query.statement.get();
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    std::string error;
    if (rc != SQLITE_ROW) error = sqlite::statement_error(stmt);
    // Only a row that was read completely continues the loop. A failed step and an unreadable row
    // both fall through to the throw, with `error` filled by statement_error or by read_row.
    if (rc == SQLITE_ROW && read_row(stmt, query.columns, out, error)) continue;
    throw Error(fmt::format(fmt::runtime(query.row_error), gc_code, error));
  }
  // Ends the finished query instead of leaving it open until the next cache.
  query.statement.reset();
}

// Reads one cache at a time with statements prepared once. The code index is a picture taken at
// construction, so create the reader inside the snapshot that its reads use.
class SourceReader {
 public:
  // Preparing everything up front makes a missing table or column fail here with the text for its
  // list, before any cache is read.
  explicit SourceReader(sqlite3* db)
      : cache_(prepare_or_fail(db, select_sql(cache_columns(), "caches", "gc_code = ?1"),
                               "Quellabfrage fehlgeschlagen: {}")),
        waypoints_{prepare_or_fail(db, select_sql(kWaypointColumns, "waypoints", "parent_gc_code = ?1"),
                                   "Wegpunktabfrage fehlgeschlagen: {}"),
                   kWaypointColumns, "Wegpunkt von Cache '{}' konnte nicht gelesen werden: {}"},
        attributes_{prepare_or_fail(db, select_sql(kAttributeColumns, "cache_attributes", "gc_code = ?1"),
                                    "Attributabfrage fehlgeschlagen: {}"),
                    kAttributeColumns, "Attribut von Cache '{}' konnte nicht gelesen werden: {}"},
        logs_{prepare_or_fail(db, select_sql(kLogColumns, "cache_logs", "gc_code = ?1"),
                              "Logabfrage fehlgeschlagen: {}"),
              kLogColumns, "Log von Cache '{}' konnte nicht gelesen werden: {}"} {
    index_stored_codes(db);
  }

  // The cache stored under `code` (ignoring ASCII letter case; of several, the oldest row) with
  // everything it owns, or nothing.
  std::optional<TransferredCache> read(const std::string& code) {
    // A request for "gc1a" is looked up as "GC1A" and yields the stored spelling, which is what
    // gets bound below.
    auto stored = stored_codes_.find(util::ascii_upper(code));
    if (stored == stored_codes_.end()) return std::nullopt;
    cache_.reset();
    try {
      cache_.bind(1, stored->second.code);
    } catch (const sqlite::DbError& e) {
      fail("Cache '{}' konnte nicht gelesen werden: {}", code, e.what());
    }
    bool found = false;
    try {
      found = cache_.step();
    } catch (const sqlite::DbError& e) {
      fail("Zeilenfehler bei '{}': {}", code, e.what());
    }
    // The code was indexed but its row is gone. This is treated like a code that was never stored.
    if (!found) return std::nullopt;
    TransferredCache cache;
    cache.row.reserve(cache_columns().size());
    std::string error;
    if (!read_row(cache_.get(), cache_columns(), cache.row, error)) throw Error(error);
    cache_.reset();
    // Children are fetched by the code from the row itself, not by the requested spelling, because
    // they refer to their cache by the stored one.
    read_children(waypoints_, cache.gc_code(), cache.waypoints);
    read_children(attributes_, cache.gc_code(), cache.attributes);
    read_children(logs_, cache.gc_code(), cache.logs);
    return cache;
  }

 private:
  // The id decides which of several spellings is the oldest; the code is the exact text to bind.
  struct StoredCode {
    std::int64_t id;
    std::string code;
  };

  // A comparison ignoring case cannot use the index of gc_code: one pass over the index maps every
  // stored code by its upper-case form, so each cache is then found by its exact code.
  void index_stored_codes(sqlite3* db) {
    sqlite::Statement all =
        prepare_or_fail(db, "SELECT id, gc_code FROM caches", "Quellabfrage fehlgeschlagen: {}");
    try {
      while (all.step()) {
        // A code that is not text could not serve as a lookup key, so such a row counts as not
        // stored.
        if (all.column_type(1) != SQLITE_TEXT) continue;
        std::int64_t id = all.column_int64(0);
        std::string code = all.column_text(1);
        auto [it, inserted] = stored_codes_.try_emplace(util::ascii_upper(code), StoredCode{id, code});
        // The SELECT promises no order, so age is judged by id. If id 7 "gc1a" comes first and id
        // 3 "GC1A" second, the entry changes to id 3; in the reverse order it stays.
        if (!inserted && id < it->second.id) it->second = StoredCode{id, std::move(code)};
      }
    } catch (const sqlite::DbError& e) {
      fail("Quellabfrage fehlgeschlagen: {}", e.what());
    }
  }

  sqlite::Statement cache_;
  ChildQuery waypoints_, attributes_, logs_;
  std::unordered_map<std::string, StoredCode> stored_codes_;
};

// ---- phase 2: writing the target ----

constexpr std::array<const char*, 9> kWaypointUpdated{
    "parent_gc_code", "prefix", "name", "waypoint_type", "lat", "lon", "comment", "url", "updated_at"};
// log_id is the conflict key, and gc_code is left out as well: a log already in the target keeps
// the cache it is attached to.
constexpr std::array<const char*, 8> kLogUpdated{"log_date", "log_type", "finder",  "finder_id",
                                                 "text",     "encoded",  "log_lat", "log_lon"};

// Holds the statements for one writing pass. They belong to the target's connection, so the writer
// must be gone before that connection is closed.
class TargetWriter {
 public:
  explicit TargetWriter(sqlite3* db)
      : lookup_(prepare_plain(db, "SELECT imported_at FROM caches WHERE gc_code = ?1")),
        copy_(prepare_plain(db, select_sql(cache_columns(), "caches", "gc_code = ?1"))),
        cache_(prepare_plain(db, cache_upsert_sql())),
        delete_attributes_(prepare_plain(db, "DELETE FROM cache_attributes WHERE gc_code = ?1")),
        attribute_(prepare_plain(db,
                                 "INSERT OR REPLACE INTO cache_attributes (gc_code, attribute_id, inc, name) "
                                 "VALUES (?1, ?2, ?3, ?4)")),
        waypoint_(
            prepare_plain(db, child_upsert_sql("waypoints", kWaypointColumns, "code", kWaypointUpdated))),
        log_(prepare_plain(db, child_upsert_sql("cache_logs", kLogColumns, "log_id", kLogUpdated))) {}

  // The target's imported_at of the cache, or nothing when it does not hold it. A failed lookup ends the
  // run: taking it for "not held" could overwrite a cache that the policy must keep.
  std::optional<std::string> held_imported_at(const std::string& gc_code) {
    try {
      lookup_.reset();
      lookup_.bind(1, gc_code);
      if (!lookup_.step()) return std::nullopt;
    } catch (const sqlite::DbError& e) {
      fail("Cache '{}' konnte in der Zieldatenbank nicht gelesen werden: {}", gc_code, e.what());
    }
    // A row without a readable imported_at ends the run as a failed lookup does, since the policy
    // could not be decided.
    sqlite::Row row(lookup_.get());
    std::string imported_at = row.text(0);
    if (!row.ok())
      fail("Cache '{}' konnte in der Zieldatenbank nicht gelesen werden: {}", gc_code, row.error());
    lookup_.reset();
    return imported_at;
  }

  // Whether the target holds this very cache row, as a transfer writes it: what a move that was killed
  // after the target's commit left in both databases.
  bool holds_copy(const TransferredCache& cache) {
    // Only the cache row is compared. Its children were written in the same transaction, so a
    // committed row implies theirs.
    std::vector<Value> held;
    try {
      copy_.reset();
      copy_.bind(1, cache.gc_code());
      if (!copy_.step()) return false;
      std::string error;
      // An unreadable row does not count as a copy, so a skipped cache stays in the source.
      if (!read_row(copy_.get(), cache_columns(), held, error)) return false;
      copy_.reset();
    } catch (const sqlite::DbError& e) {
      fail("Cache '{}' konnte in der Zieldatenbank nicht gelesen werden: {}", cache.gc_code(), e.what());
    }
    static const std::size_t kept[] = {cache_column_index("elevation"), cache_column_index("found_log_id")};
    for (std::size_t i = 0; i < held.size(); ++i) {
      // A transfer keeps the target's value of these where the source has none.
      const bool keeps_target =
          std::holds_alternative<std::monostate>(cache.row[i]) && (i == kept[0] || i == kept[1]);
      // If the source has no elevation and the target holds 812.0, the row still counts as a copy;
      // with 500.0 in the source it does not. Both sides were read with the same kinds, so the
      // variants are comparable.
      if (!keeps_target && held[i] != cache.row[i]) return false;
    }
    return true;
  }

  // The cache row goes first so that its children never stand without a parent. Attributes are
  // replaced as a set, while waypoints and logs are merged: those found only in the target remain.
  void write_cache(const TransferredCache& cache) {
    const std::string& code = cache.gc_code();
    try {
      run(cache_, cache.row, 0, cache_columns().size());
    } catch (const sqlite::DbError& e) {
      fail("Cache '{}' konnte nicht übertragen werden: {}", code, e.what());
    }
    try {
      // Without this, an attribute the source no longer has would survive in the target.
      delete_attributes_.reset();
      delete_attributes_.bind(1, code);
      delete_attributes_.run();
      // Advances by whole rows: with three columns, the second attribute starts at index 3 and its
      // values go to ?2, ?3 and ?4.
      for (std::size_t i = 0; i < cache.attributes.size(); i += kAttributeColumns.size()) {
        attribute_.reset();
        attribute_.bind(1, code);
        for (std::size_t k = 0; k < kAttributeColumns.size(); ++k)
          bind_value(attribute_, static_cast<int>(k + 2), cache.attributes[i + k]);
        attribute_.run();
      }
      for (std::size_t i = 0; i < cache.waypoints.size(); i += kWaypointColumns.size())
        run(waypoint_, cache.waypoints, i, kWaypointColumns.size());
      for (std::size_t i = 0; i < cache.logs.size(); i += kLogColumns.size())
        run(log_, cache.logs, i, kLogColumns.size());
    } catch (const sqlite::DbError& e) {
      throw Error(e.what());
    }
  }

 private:
  static void run(sqlite::Statement& statement, const std::vector<Value>& values, std::size_t first,
                  std::size_t width) {
    // The reset has to precede the binding. All parameters are bound again each time, so no value
    // of the previous row is left over.
    statement.reset();
    bind_values(statement, values, first, width);
    statement.run();
  }

  sqlite::Statement lookup_, copy_, cache_, delete_attributes_, attribute_, waypoint_, log_;
};

// A cache the target lacks is written under every policy. Newer compares the texts byte by byte,
// which follows time only if both sides use one sortable format; equal values are skipped.
bool should_skip(Policy policy, const std::optional<std::string>& target_imported_at,
                 const std::string& source_imported_at) {
  if (!target_imported_at) return false;
  if (policy == Policy::Skip) return true;
  if (policy == Policy::Newer) return !(source_imported_at > *target_imported_at);
  return false;
}

// ---- the run ----

class Progress {
 public:
  // Keeps a reference to the label, so the caller's string must outlive this object. Without a
  // reporter each call does nothing.
  Progress(ProgressReporter* reporter, const std::string& label) : reporter_(reporter), label_(label) {}
  void operator()(std::string_view stage, std::uint64_t current, std::uint64_t total) {
    if (reporter_) emit_transfer_progress(*reporter_, stage, current, total, label_);
  }

 private:
  ProgressReporter* reporter_;
  const std::string& label_;
};

std::vector<TransferredCache> load_source(sqlite3* db, const std::vector<std::string>& codes,
                                          Progress& progress) {
  // One snapshot for the whole read; nothing is written here, so it is never committed.
  std::optional<sqlite::Transaction> snapshot;
  // Zero means a transaction is already open on this connection. SQLite cannot nest BEGIN, and the
  // open one already covers the reads.
  if (sqlite3_get_autocommit(db) != 0) {
    try {
      snapshot.emplace(db, "BEGIN DEFERRED");
    } catch (const sqlite::DbError&) {
      // Reading without a snapshot is still correct under the AppState mutex.
    }
  }
  // Declared after the snapshot and therefore destroyed before it, so its statements are finished
  // when the transaction ends.
  SourceReader reader(db);
  std::vector<TransferredCache> caches;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    auto cache = reader.read(codes[i]);
    // Codes the source does not hold are left out silently and send no progress. With the second
    // of five missing, the reports are 1, 3, 4 and 5 of 5.
    if (!cache) continue;
    caches.push_back(std::move(*cache));
    progress("loading", i + 1, codes.size());
  }
  return caches;
}

// Compares files with same_path rather than by text, since one file can be listed under a
// different spelling.
bool recent_list_holds(const app::AppRecord& record, const fs::path& path) {
  for (const std::string& entry : record.config.recent_dbs)
    if (same_path(fs::path(entry), path)) return true;
  return false;
}

}  // namespace

OrderedJson to_json(const TransferCachesResult& result) {
  OrderedJson out = OrderedJson::object();
  out["targetName"] = result.target_name;
  out["targetPath"] = result.target_path;
  out["mode"] = result.mode;
  out["copied"] = result.copied;
  out["updated"] = result.updated;
  out["skipped"] = result.skipped;
  out["deletedFromSource"] = result.deleted_from_source;
  out["waypointsTransferred"] = result.waypoints_transferred;
  out["logsTransferred"] = result.logs_transferred;
  return out;
}

// Makes no checks, so it can be called before the request is validated. The new name is returned
// as typed, untrimmed.
std::string transfer_label(const TransferCachesRequest& request) {
  if (!trimmed(request.new_target_db_name).empty()) return *request.new_target_db_name;
  if (std::string_view text = trimmed(request.target_db_path); !text.empty()) {
    fs::path file = fs::path(std::string(text)).filename();
    // "/data/Urlaub.db" gives "Urlaub". A path ending in a slash has an empty file name and falls
    // back to the general word, as do "." and "..".
    if (!file.empty() && file != "." && file != "..") return path_text(file.stem());
  }
  return "Datenbank";
}

// The caller must hold the AppState mutex. Throws on the first failure; before the target's
// commit, that leaves the source with all its caches.
TransferCachesResult run_transfer_caches(app::AppRecord& record, const TransferCachesRequest& request,
                                         ProgressReporter* reporter, const std::string& label) {
  if (request.gc_codes.empty()) fail("Keine Caches zum Übertragen ausgewählt.");
  if (request.mode != "move" && request.mode != "copy") fail("Ungültiger Übertragungsmodus.");
  const bool move = request.mode == "move";
  const Policy policy = policy_of(request.conflict_policy);
  if (!record.active_db_path) fail("Keine aktive Datenbank geöffnet.");
  const fs::path source_path(*record.active_db_path);

  TargetDatabase target(choose_target(record, request));
  // Must come before open(), which would already migrate the file.
  if (same_path(source_path, target.path())) fail("Quelle und Ziel dürfen nicht dieselbe Datenbank sein.");
  target.open();

  std::vector<std::string> codes = normalise_codes(request.gc_codes);
  if (codes.empty()) fail("Keine gültigen GC-Codes zum Übertragen vorhanden.");

  Progress progress(reporter, label);
  progress("loading", 0, codes.size());
  sqlite3* source = app::active_connection(record);
  if (!source) fail("Keine aktive Datenbank geöffnet.");
  // Reading is complete before the target's transaction begins, so an unreadable cache fails the
  // run with nothing written.
  std::vector<TransferredCache> caches = load_source(source, codes, progress);

  TransferCachesResult result;
  result.mode = request.mode;
  // What the source loses in move mode: the caches written now and those an earlier move left behind.
  std::vector<std::string> written;
  // With no cache left to compare, nothing shows that the existing file came from an earlier move,
  // so the name counts as taken.
  if (target.resumes() && caches.empty()) fail_name_exists(target.path());
  progress("saving", 0, caches.size());
  {
    std::optional<sqlite::Transaction> transaction;
    try {
      transaction.emplace(target.get());
    } catch (const sqlite::DbError& e) {
      fail("Ziel-Transaktion fehlgeschlagen: {}", e.what());
    }
    {
      // The inner block ends the writer's statements before the commit and before keep() closes
      // the connection, which SQLite cannot close completely while statements exist.
      TargetWriter writer(target.get());
      for (std::size_t k = 0; k < caches.size(); ++k) {
        const TransferredCache& cache = caches[k];
        auto held = writer.held_imported_at(cache.gc_code());
        // The comparison costs another read, so it runs only for a move whose cache the target
        // already holds.
        const bool copied_before = move && held && writer.holds_copy(cache);
        // Resuming needs every cache to match. One that is absent or differs refuses the whole
        // run, and nothing has been committed yet.
        if (target.resumes() && !copied_before) fail_name_exists(target.path());
        if (should_skip(policy, held, cache.imported_at())) {
          ++result.skipped;
          // A skipped cache may leave the source only if the target holds an identical row.
          // Repeating a killed move of three caches with "skip" gives skipped 3 and still deletes
          // all three from the source.
          if (copied_before) written.push_back(cache.gc_code());
        } else {
          writer.write_cache(cache);
          result.waypoints_transferred += cache.waypoint_count();
          result.logs_transferred += cache.log_count();
          written.push_back(cache.gc_code());
          ++(held ? result.updated : result.copied);
        }
        progress("saving", k + 1, caches.size());
      }
    }
    progress("indexing", 0, 0);
    // Runs inside the transaction, so the index changes are committed together with the rows they
    // describe.
    search::flush_description_index(target.get(), false);
    try {
      transaction->commit();
    } catch (const sqlite::DbError& e) {
      fail("Zieldatenbank konnte nicht gespeichert werden: {}", e.what());
    }
    // A new database must have its final name before the source loses anything; if the rename
    // fails, the exception skips the deletion.
    target.keep();
  }

  if (move && !written.empty()) {
    progress("finalizing", 0, written.size());
    // If this fails, the caches exist in both databases, and a repeated move recognises them
    // through holds_copy.
    result.deleted_from_source = delete_caches_by_code(record, written);
  }

  // A known target leaves the settings untouched. Otherwise the target is remembered first and the
  // source after it, so the active database is the latest one remembered.
  if (target.is_new() || !recent_list_holds(record, target.path())) {
    remember_recent_database(record, target.path());
    remember_recent_database(record, source_path);
    app::save_persisted_config(record);
  }
  result.target_name = database_display_name(target.path());
  result.target_path = path_text(target.path());
  return result;
}

TransferCachesResult transfer_caches_without_progress(app::AppRecord& record,
                                                      const TransferCachesRequest& request) {
  // The temporary label lives until the call returns, which is long enough for the reference
  // Progress keeps.
  return run_transfer_caches(record, request, nullptr, transfer_label(request));
}

namespace {

TransferCachesRequest read_transfer_request(const app::Call& call) {
  using namespace app::record;
  JsonNode node = record_arg(call, "request");
  TransferCachesRequest request;
  // Each field writes straight into `request`. The two target fields may be absent; choose_target
  // then complains if neither names a target.
  const Field fields[] = {
      {"mode", true, text_field(request.mode)},
      {"gcCodes", true, text_list_field(request.gc_codes)},
      {"targetDbPath", false, optional_text_field(request.target_db_path)},
      {"newTargetDbName", false, optional_text_field(request.new_target_db_name)},
      {"conflictPolicy", true, text_field(request.conflict_policy)},
  };
  std::string error;
  if (!read_struct(node, "struct TransferCachesRequest", fields, error))
    app::invalid_args(call, "request", error);
  return request;
}

TransferCachesResult transfer_caches_blocking(app::AppHandle& app, app::AppState& state,
                                              const TransferCachesRequest& request) {
  // Held until the run ends, so other users of this mutex wait for the whole transfer.
  std::lock_guard lock(state.mutex);
  std::string label = transfer_label(request);
  ProgressReporter reporter(app, kProgressExport);
  return run_transfer_caches(state.record, request, &reporter, label);
}

}  // namespace

// Gives other code the very SQL a transfer uses. The result columns come in cache_columns() order,
// and ?1 is the exact gc_code.
std::string cache_copy_select_sql() { return select_sql(cache_columns(), "caches", "gc_code = ?1"); }

// Expects its parameters in the order in which cache_copy_select_sql returns its columns, so a row
// read with one can be bound to the other unchanged.
std::string cache_copy_upsert_sql() { return cache_upsert_sql(); }

void register_transfer_commands(app::Dispatcher& dispatcher) {
  // Nothing of a transfer goes to the error log: the page shows the text.
  dispatcher.add(
      "transfer_caches_to_database", app::Mode::Async,
      [](app::Call& call) -> app::Answer {
        // The arguments are read before the state is fetched or locked, so a malformed request
        // never waits for the mutex.
        TransferCachesRequest request = read_transfer_request(call);
        auto& state = app::arg_state<app::AppState>(call, "AppState");
        return to_json(transfer_caches_blocking(*call.app, state, request));
      },
      "", "Übertragungs-Task fehlgeschlagen: ");
}

}  // namespace trevanto::db
