#include "import/import_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>

#include "app/app_state.h"
#include "db/cache_fields.h"
#include "import/gpx_reader.h"
#include "sqlite/background_checkpoint.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

constexpr const char* kLogUpsert = R"sql(
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
ON CONFLICT(log_id) DO UPDATE SET
  gc_code = excluded.gc_code, log_date = excluded.log_date, log_type = excluded.log_type, finder = excluded.finder,
  finder_id = excluded.finder_id, text = excluded.text, encoded = excluded.encoded, log_lat = excluded.log_lat,
  log_lon = excluded.log_lon
)sql";

constexpr const char* kWaypointUpsert = R"sql(
INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, datetime('now'))
ON CONFLICT(code) DO UPDATE SET
  parent_gc_code = excluded.parent_gc_code, prefix = excluded.prefix, name = excluded.name,
  waypoint_type = excluded.waypoint_type, lat = excluded.lat, lon = excluded.lon, comment = excluded.comment,
  url = excluded.url, updated_at = datetime('now')
)sql";

// The import's statement for a cache, generated from the field table: the lists are wrapped at the
// width they were written at, the user's fields beginning a line of the column list.
constexpr std::size_t kLineWidth = 115;
constexpr std::string_view kLineStart = "user_data_1";

// `head` and the items as "a, b, c)", wrapped at kLineWidth with continued lines indented by two spaces;
// `line_start` begins a new line.
std::string wrapped_list(std::string_view head, const std::vector<std::string>& items,
                         std::string_view line_start = {}) {
  std::string out;
  std::string line(head);
  bool line_empty = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i] + (i + 1 < items.size() ? "," : ")");
    if (!line_empty && (line.size() + 1 + item.size() > kLineWidth || items[i] == line_start)) {
      out += line + '\n';
      line = "  ";
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += item;
    line_empty = false;
  }
  return out + line;
}

bool takes_parameter(const db::CacheField& field) { return field.merge != db::ImportMerge::ImportTime; }

// The value a new row gets from the parameter `p` ("?7").
std::string inserted_value(const db::CacheField& field, const std::string& p) {
  switch (field.merge) {
    case db::ImportMerge::KeepIfAbsent:
      return fmt::format("COALESCE({}, 0)", p);
    case db::ImportMerge::KeepIfBlank:
      return fmt::format("NULLIF(TRIM({}), '')", p);
    case db::ImportMerge::ImportTime:
      return "datetime('now')";
    default:
      return p;
  }
}

// The value an existing row gets: `excluded.` is the incoming row, `caches.` the stored one.
std::string updated_value(const db::CacheField& field, const std::string& p) {
  const std::string_view c = field.column;
  switch (field.merge) {
    case db::ImportMerge::Incoming:
      return fmt::format("excluded.{}", c);
    case db::ImportMerge::KeepIfNull:
      return fmt::format("COALESCE(excluded.{0}, caches.{0})", c);
    case db::ImportMerge::KeepIfBlank:
      return fmt::format("COALESCE(NULLIF(TRIM(excluded.{0}), ''), caches.{0})", c);
    case db::ImportMerge::KeepIfAbsent:
      return fmt::format("CASE WHEN {1} IS NULL THEN caches.{0} ELSE excluded.{0} END", c, p);
    case db::ImportMerge::KeepCorrected:  // ELSE lines up under WHEN
      return fmt::format(
          "CASE WHEN caches.has_corrected_coords != 0 AND excluded.has_corrected_coords = 0 THEN caches.{0}\n"
          "{1}ELSE excluded.{0} END",
          c, std::string(c.size() + 10, ' '));
    case db::ImportMerge::RaiseMark:
      return fmt::format("CASE WHEN excluded.{0} != 0 THEN 1 ELSE caches.{0} END", c);
    case db::ImportMerge::ImportTime:
      return "datetime('now')";
  }
  return {};
}

std::string generate_cache_upsert() {
  std::vector<std::string> columns, values;
  std::map<const db::CacheField*, std::string> parameters;
  for (const db::CacheField* field : db::cache_import_fields()) {
    columns.push_back(field->column);
    std::string p;
    if (takes_parameter(*field)) p = fmt::format("?{}", parameters.size() + 1);
    parameters[field] = p;
    values.push_back(inserted_value(*field, p));
  }
  std::string sql = "\n" + wrapped_list("INSERT INTO caches (", columns, kLineStart) + "\n" +
                    wrapped_list("VALUES (", values) + "\nON CONFLICT(gc_code) DO UPDATE SET\n";
  const auto updated = db::cache_update_fields();
  for (std::size_t i = 0; i < updated.size(); ++i)
    sql += fmt::format("  {} = {}{}\n", updated[i]->column,
                       updated_value(*updated[i], parameters[updated[i]]), i + 1 < updated.size() ? "," : "");
  return sql;
}

sqlite::Statement prepare(sqlite3* db, const char* sql) {
  try {
    return sqlite::Statement(db, sql);
  } catch (const sqlite::DbError& e) {
    throw Error(e.what());
  }
}

// Binds texts of the record being written without copying them: every statement here is reset, which
// clears its bindings, before the record goes away.
class Binder {
 public:
  explicit Binder(sqlite::Statement& statement) : statement_(statement) {}
  Binder& operator()(int index, const std::string& text) {
    const int rc =
        sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) sqlite::throw_db_error(sqlite3_db_handle(statement_.get()), rc);
    return *this;
  }
  Binder& operator()(int index, const std::optional<std::string>& text) {
    if (!text) {
      statement_.bind_null(index);
      return *this;
    }
    return (*this)(index, *text);
  }
  template <typename T>
  Binder& operator()(int index, const T& value) {
    statement_.bind(index, value);
    return *this;
  }

 private:
  sqlite::Statement& statement_;
};

// Binds the text as ?1, steps once and answers whether a row came back; errors pass unchanged.
bool query_row_exists(sqlite::Statement& statement, const std::string& value) {
  try {
    statement.reset();
    Binder{statement}(1, value);
    const bool found = statement.step();
    statement.reset();
    return found;
  } catch (const sqlite::DbError& e) {
    statement.reset();
    throw Error(e.what());
  }
}

std::optional<double> storable_elevation(const std::optional<double>& elevation) {
  if (elevation && std::isfinite(*elevation) && *elevation >= -500 && *elevation <= 9000) return elevation;
  return std::nullopt;
}

std::optional<std::int64_t> flag_value(const std::optional<bool>& flag) {
  if (!flag) return std::nullopt;
  return *flag ? 1 : 0;
}

// The value each imported column is bound from.
struct CacheParameter {
  const char* column;
  void (*bind)(Binder& binder, int index, const ImportedCache& cache);
};

const CacheParameter kCacheParameters[] = {
    {"gc_code", [](Binder& b, int i, const ImportedCache& c) { b(i, c.gc_code); }},
    {"cache_id", [](Binder& b, int i, const ImportedCache& c) { b(i, c.cache_id); }},
    {"name", [](Binder& b, int i, const ImportedCache& c) { b(i, c.name); }},
    {"cache_type", [](Binder& b, int i, const ImportedCache& c) { b(i, c.cache_type); }},
    {"container", [](Binder& b, int i, const ImportedCache& c) { b(i, c.container); }},
    {"difficulty", [](Binder& b, int i, const ImportedCache& c) { b(i, c.difficulty); }},
    {"terrain", [](Binder& b, int i, const ImportedCache& c) { b(i, c.terrain); }},
    {"favorite_points", [](Binder& b, int i, const ImportedCache& c) { b(i, c.favorite_points); }},
    {"lat", [](Binder& b, int i, const ImportedCache& c) { b(i, c.lat); }},
    {"lon", [](Binder& b, int i, const ImportedCache& c) { b(i, c.lon); }},
    {"placed_by", [](Binder& b, int i, const ImportedCache& c) { b(i, c.placed_by); }},
    {"owner", [](Binder& b, int i, const ImportedCache& c) { b(i, c.owner); }},
    {"owner_id", [](Binder& b, int i, const ImportedCache& c) { b(i, c.owner_id); }},
    {"placed_date", [](Binder& b, int i, const ImportedCache& c) { b(i, c.placed_date); }},
    {"country", [](Binder& b, int i, const ImportedCache& c) { b(i, c.country); }},
    {"state", [](Binder& b, int i, const ImportedCache& c) { b(i, c.state); }},
    {"available", [](Binder& b, int i, const ImportedCache& c) { b(i, c.available); }},
    {"archived", [](Binder& b, int i, const ImportedCache& c) { b(i, c.archived); }},
    {"found", [](Binder& b, int i, const ImportedCache& c) { b(i, c.found); }},
    {"short_description", [](Binder& b, int i, const ImportedCache& c) { b(i, c.short_description); }},
    {"short_description_html",
     [](Binder& b, int i, const ImportedCache& c) { b(i, c.short_description_html); }},
    {"long_description", [](Binder& b, int i, const ImportedCache& c) { b(i, c.long_description); }},
    {"long_description_html",
     [](Binder& b, int i, const ImportedCache& c) { b(i, c.long_description_html); }},
    {"encoded_hints", [](Binder& b, int i, const ImportedCache& c) { b(i, c.encoded_hints); }},
    {"url", [](Binder& b, int i, const ImportedCache& c) { b(i, c.url); }},
    {"gpx_desc", [](Binder& b, int i, const ImportedCache& c) { b(i, c.gpx_desc); }},
    {"sym", [](Binder& b, int i, const ImportedCache& c) { b(i, c.sym); }},
    {"user_data_1", [](Binder& b, int i, const ImportedCache& c) { b(i, c.user_data_1); }},
    {"user_data_2", [](Binder& b, int i, const ImportedCache& c) { b(i, c.user_data_2); }},
    {"user_data_3", [](Binder& b, int i, const ImportedCache& c) { b(i, c.user_data_3); }},
    {"user_data_4", [](Binder& b, int i, const ImportedCache& c) { b(i, c.user_data_4); }},
    {"has_corrected_coords", [](Binder& b, int i, const ImportedCache& c) { b(i, c.has_corrected_coords); }},
    {"orig_lat", [](Binder& b, int i, const ImportedCache& c) { b(i, c.orig_lat); }},
    {"orig_lon", [](Binder& b, int i, const ImportedCache& c) { b(i, c.orig_lon); }},
    {"found_date", [](Binder& b, int i, const ImportedCache& c) { b(i, c.found_date); }},
    {"elevation", [](Binder& b, int i, const ImportedCache& c) { b(i, storable_elevation(c.elevation)); }},
    {"found_log_id", [](Binder& b, int i, const ImportedCache& c) { b(i, c.found_log_id); }},
    {"user_flag", [](Binder& b, int i, const ImportedCache& c) { b(i, flag_value(c.user_flag)); }},
    {"personal_note", [](Binder& b, int i, const ImportedCache& c) { b(i, c.personal_note); }},
};

// The binders in the order of the upsert's parameters ?1, ?2, ...
const std::vector<const CacheParameter*>& cache_parameters() {
  static const std::vector<const CacheParameter*> ordered = [] {
    std::vector<const CacheParameter*> out;
    for (const db::CacheField* field : db::cache_import_fields()) {
      if (!takes_parameter(*field)) continue;
      const auto found =
          std::find_if(std::begin(kCacheParameters), std::end(kCacheParameters),
                       [&](const CacheParameter& p) { return p.column == std::string_view(field->column); });
      if (found == std::end(kCacheParameters)) std::abort();  // an imported column without a binder above
      out.push_back(found);
    }
    if (out.size() != std::size(kCacheParameters)) std::abort();  // a binder of a column not imported
    return out;
  }();
  return ordered;
}

sqlite3* active_connection(std::optional<sqlite::Connection>& connection) {
  if (!connection || !*connection) throw Error(kNoActiveDatabase);
  return connection->get();
}

std::uint64_t database_bytes(sqlite3* db) {
  sqlite::Statement count(db, "PRAGMA page_count");
  sqlite::Statement size(db, "PRAGMA page_size");
  if (!count.step() || !size.step()) return 0;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, count.column_int64(0))) *
         static_cast<std::uint64_t>(std::max<std::int64_t>(0, size.column_int64(0)));
}

}  // namespace

ImportCacheSize::ImportCacheSize(sqlite3* db, std::uint64_t incoming_bytes) {
  try {
    if (incoming_bytes < kLargeBytes && database_bytes(db) < kLargeBytes) return;
  } catch (const sqlite::DbError&) {
    return;  // the size stays as it is
  }
  larger_.emplace(db, kKibibytes);
}

DeferredCheckpoints::DeferredCheckpoints(app::AppState& state) : state_(state) {
  std::lock_guard lock(state_.mutex);
  db_ = app::active_connection(state_.record);
  if (db_) sqlite3_wal_autocheckpoint(db_, 0);
}

DeferredCheckpoints::~DeferredCheckpoints() {
  if (!db_) return;
  std::lock_guard lock(state_.mutex);
  if (app::active_connection(state_.record) != db_) return;  // closed or replaced: its own settings hold
  sqlite3_wal_autocheckpoint(db_, sqlite::kDefaultAutoCheckpointPages);
  state_.record.checkpoints.checkpoint(db_);
}

sqlite::Transaction begin_import_transaction(sqlite3* db) {
  try {
    return sqlite::Transaction(db);
  } catch (const sqlite::DbError& e) {
    fail("Transaktion konnte nicht gestartet werden: {}", e.what());
  }
}

void commit_import_transaction(sqlite::Transaction& transaction) {
  try {
    transaction.commit();
  } catch (const sqlite::DbError& e) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", e.what());
  }
}

const std::string& cache_upsert_sql() {
  static const std::string sql = generate_cache_upsert();
  return sql;
}

std::vector<std::string> cache_upsert_parameters() {
  std::vector<std::string> out;
  for (const CacheParameter* parameter : cache_parameters()) out.push_back(parameter->column);
  return out;
}

CacheWriter::CacheWriter(sqlite3* db)
    : cache_exists_(prepare(db, "SELECT 1 FROM caches WHERE gc_code = ?1")),
      cache_upsert_(prepare(db, cache_upsert_sql().c_str())),
      attributes_delete_(prepare(db, "DELETE FROM cache_attributes WHERE gc_code = ?1")),
      attribute_insert_(prepare(db,
                                "INSERT OR REPLACE INTO cache_attributes (gc_code, attribute_id, inc, name) "
                                "VALUES (?1, ?2, ?3, ?4)")),
      log_exists_(prepare(db, "SELECT 1 FROM cache_logs WHERE log_id = ?1")),
      log_upsert_(prepare(db, kLogUpsert)) {}

void CacheWriter::write(const ImportedCache& c) {
  const bool existed = query_row_exists(cache_exists_, c.gc_code);
  try {
    cache_upsert_.reset();
    Binder b(cache_upsert_);
    int index = 0;
    for (const CacheParameter* parameter : cache_parameters()) parameter->bind(b, ++index, c);
    cache_upsert_.run();
    cache_upsert_.reset();
  } catch (const sqlite::DbError& e) {
    cache_upsert_.reset();
    fail("Fehler beim Speichern von '{}': {}", c.gc_code, e.what());
  }

  if (!c.attributes.empty()) {
    try {
      attributes_delete_.reset();
      Binder{attributes_delete_}(1, c.gc_code);
      attributes_delete_.run();
      attributes_delete_.reset();
      for (const auto& a : c.attributes) {
        attribute_insert_.reset();
        Binder{attribute_insert_}(1, c.gc_code)(2, a.attribute_id)(3, a.inc)(4, a.name);
        attribute_insert_.run();
        attribute_insert_.reset();
      }
    } catch (const sqlite::DbError& e) {
      attributes_delete_.reset();
      attribute_insert_.reset();
      throw Error(e.what());
    }
  }

  for (const auto& log : c.logs) {
    const bool log_existed = query_row_exists(log_exists_, log.log_id);
    try {
      log_upsert_.reset();
      Binder{log_upsert_}(1, log.log_id)(2, log.gc_code)(3, log.log_date)(4, log.log_type)(5, log.finder)(
          6, log.finder_id)(7, log.text)(8, log.encoded)(9, log.log_lat)(10, log.log_lon);
      log_upsert_.run();
      log_upsert_.reset();
    } catch (const sqlite::DbError& e) {
      log_upsert_.reset();
      fail("Fehler beim Speichern von Log '{}': {}", log.log_id, e.what());
    }
    ++(log_existed ? counts_.logs_updated : counts_.logs_imported);
  }
  ++(existed ? counts_.updated : counts_.imported);
}

WaypointWriter::WaypointWriter(sqlite3* db)
    : exists_(prepare(db, "SELECT 1 FROM waypoints WHERE code = ?1")), upsert_(prepare(db, kWaypointUpsert)) {
  try {
    parent_mark_ = sqlite::Statement(db, "UPDATE caches SET has_corrected_coords = 1 WHERE gc_code = ?1");
  } catch (const sqlite::DbError&) {
    // The mark is best effort; without the statement waypoints are still stored.
  }
}

void WaypointWriter::write(const ImportedWaypoint& w) {
  const bool existed = query_row_exists(exists_, w.code);
  try {
    upsert_.reset();
    Binder{upsert_}(1, w.code)(2, w.parent_gc_code)(3, w.prefix)(4, w.name)(5, w.waypoint_type)(6, w.lat)(
        7, w.lon)(8, w.comment)(9, w.url);
    upsert_.run();
    upsert_.reset();
  } catch (const sqlite::DbError& e) {
    upsert_.reset();
    fail("Fehler beim Speichern von Wegpunkt '{}': {}", w.code, e.what());
  }
  if (parent_mark_ && is_corrected_coords_waypoint(w.name, w.comment)) {
    try {
      parent_mark_.reset();
      Binder{parent_mark_}(1, w.parent_gc_code);
      parent_mark_.run();
      parent_mark_.reset();
    } catch (const sqlite::DbError&) {
      parent_mark_.reset();
    }
  }
  ++(existed ? counts_.updated : counts_.imported);
}

CacheStoreCounts store_imported_caches(std::optional<sqlite::Connection>& connection,
                                       const std::vector<ImportedCache>& caches,
                                       const StoreProgress& progress) {
  sqlite3* db = active_connection(connection);
  const ImportCacheSize cache_size(db);
  auto transaction = begin_import_transaction(db);
  const std::uint64_t total = caches.size();
  if (progress) progress(0, total);
  CacheWriter writer(db);
  std::uint64_t done = 0;
  for (const auto& cache : caches) {
    writer.write(cache);
    if (progress) progress(++done, total);
  }
  commit_import_transaction(transaction);
  return writer.counts();
}

WaypointStoreCounts store_imported_waypoints(std::optional<sqlite::Connection>& connection,
                                             const std::vector<ImportedWaypoint>& waypoints) {
  sqlite3* db = active_connection(connection);
  auto transaction = begin_import_transaction(db);
  WaypointWriter writer(db);
  for (const auto& waypoint : waypoints) writer.write(waypoint);
  commit_import_transaction(transaction);
  return writer.counts();
}

}  // namespace trevanto::import
