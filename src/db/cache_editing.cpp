/*
 * Carries out the commands that create, change, flag and annotate stored caches, and registers
 * them with the dispatcher. For each command add_logged reads the arguments, takes the AppState
 * mutex and runs a worker on the shared AppRecord. Creating and updating take the same path: check
 * the input, open a transaction, bind the common fields, write the attributes, commit, and read
 * the stored cache back as the answer. Database errors are turned into German messages on the way
 * out. The helpers ahead of the unnamed namespace can also be used from outside.
 */
#include "db/cache_editing.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "app/dispatcher.h"
#include "db/cache_reading.h"
#include "db/database_files.h"
#include "db/edit_requests.h"
#include "sqlite/row_reader.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::db {

// Missing, empty and blank text all come out as none, so an emptied form field clears its column
// instead of storing an empty string. The trimmed view points into the argument, hence the copy on
// return.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = util::trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A given address wins; otherwise only a code starting with upper-case "GC" gets a link. The
// comparison is case-sensitive, so the caller has to upper-case the code first, as create_cache
// does.
std::optional<std::string> default_listing_url(const std::optional<std::string>& url,
                                               std::string_view gc_code) {
  if (url) return url;
  if (gc_code.substr(0, 2) == "GC") return fmt::format("{}{}", kCacheShortLinkBase, gc_code);
  return std::nullopt;
}

// Only the column goes through UPPER, so the argument must already be upper case; "gc1a2" would
// not find a stored "GC1A2". A DbError passes through to the caller.
bool cache_code_exists(sqlite3* db, std::string_view upper_code) {
  sqlite::Statement statement(db, "SELECT 1 FROM caches WHERE UPPER(gc_code) = ?1");
  statement.bind(1, upper_code);
  return statement.step();
}

namespace {

using app::Answer;
using app::Call;
using app::RawJson;

constexpr const char* kNoDatabase = "Keine aktive Datenbank geöffnet.";

std::string trimmed(std::string_view text) { return std::string(util::trim_unicode(text)); }

// The handle still belongs to the record's connection, so it must not be closed here, and it is to
// be used only while the AppState mutex is held.
sqlite3* active_db(app::AppRecord& record) {
  if (!record.connection) throw Error(kNoDatabase);
  return record.connection->get();
}

app::AppState& app_state(Call& call) { return app::arg_state<app::AppState>(call, "AppState"); }

// 1 to 20 bytes of ASCII letters, digits, "-" and "_".
bool valid_new_gc_code(std::string_view code) {
  if (code.empty() || code.size() > 20) return false;
  for (char c : code) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Finite and within the WGS 84 ranges; NaN fails every comparison.
bool valid_coordinates(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

// An implausible height is dropped rather than refused, so the rest of the edit is still saved:
// 9000 and -500 are kept, 9001 and NaN become none.
std::optional<double> kept_elevation(std::optional<double> elevation) {
  if (!elevation || !std::isfinite(*elevation) || *elevation < -500 || *elevation > 9000) return std::nullopt;
  return elevation;
}

// Zero is a real count and stays; a negative number becomes none.
std::optional<std::int64_t> kept_favorite_points(std::optional<std::int64_t> points) {
  if (!points || *points < 0) return std::nullopt;
  return points;
}

// Opens the command's transaction with the German text on failure.
sqlite::Transaction begin_transaction(sqlite3* db) {
  try {
    return sqlite::Transaction(db);
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht gestartet werden: {}", error.what());
  }
}

void commit_transaction(sqlite::Transaction& transaction) {
  try {
    transaction.commit();
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", error.what());
  }
}

// Runs inside the caller's transaction and opens none itself, so a failing attribute also keeps
// the cache row from being committed.
void insert_attributes(sqlite3* db, std::string_view gc_code,
                       const std::vector<UpdateCacheAttribute>& attributes) {
  // The optional lets the prepare sit in its own try block while the statement lives on for the
  // loop, where errors name the attribute instead.
  std::optional<sqlite::Statement> insert;
  try {
    // If two entries clash on a unique key of the table, OR REPLACE lets the later one win instead
    // of failing the edit.
    insert.emplace(
        db,
        "INSERT OR REPLACE INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES (?1, ?2, ?3, ?4)");
  } catch (const sqlite::DbError& error) {
    throw Error(error.what());
  }
  for (const auto& attribute : attributes) {
    try {
      insert->reset();
      insert->bind(1, gc_code)
          .bind(2, attribute.attribute_id)
          .bind(3, attribute.inc)
          .bind(4, trimmed(attribute.name));
      insert->run();
    } catch (const sqlite::DbError& error) {
      fail("Attribut #{} konnte nicht gespeichert werden: {}", attribute.attribute_id, error.what());
    }
  }
}

// The stored cache as get_cache_detail answers it; `row_text` wraps a failure to read the row.
RawJson read_back(sqlite3* db, std::string_view gc_code, const char* row_text) {
  // Callers commit first, so the answer shows what was really stored, trimmed and with dropped
  // values gone. An error here is reported although the change itself already stands.
  CacheRecord record;
  std::string error;
  if (!query_cache_row(db, gc_code, record, error)) throw Error(fmt::format(fmt::runtime(row_text), error));
  auto attributes = load_cache_attributes(db, gc_code);
  auto logs = load_cache_logs(db, gc_code);
  complete_cache_record(record, attributes, logs);
  RawJson raw;
  serialize_cache_detail(record, raw.text);
  return raw;
}

// Expects the name already trimmed; a name of blanks only would otherwise pass as not empty.
void check_name_and_coordinates(const std::string& name, double lat, double lon) {
  if (name.empty()) throw Error("Der Cache-Name darf nicht leer sein.");
  if (!valid_coordinates(lat, lon))
    throw Error("Ungültige Koordinaten (Breitengrad -90..90, Längengrad -180..180).");
}

// Binds the fields that creating and updating a cache write alike, as parameters 1 to 26.
void bind_edited_fields(sqlite::Statement& statement, const std::string& name, const UpdateGeocache& data) {
  // The numbers are shared with the SQL in create_cache and update_cache, where they are named as
  // ?1 to ?26, so renumbering one field means changing both texts. Parameters from 27 on differ
  // between the two and are bound by the callers.
  statement.bind(1, name)
      .bind(2, trimmed(data.container))
      .bind(3, data.difficulty)
      .bind(4, data.terrain)
      .bind(5, kept_favorite_points(data.favorite_points))
      .bind(6, data.lat)
      .bind(7, data.lon)
      .bind(8, trimmed_or_none(data.owner))
      .bind(9, trimmed_or_none(data.placed_date))
      .bind(10, trimmed_or_none(data.country))
      .bind(11, trimmed_or_none(data.state))
      .bind(12, data.available)
      .bind(13, data.archived)
      .bind(14, data.found)
      .bind(15, trimmed_or_none(data.short_description))
      .bind(16, trimmed_or_none(data.long_description))
      .bind(17, trimmed_or_none(data.encoded_hints))
      .bind(18, trimmed_or_none(data.user_data_1))
      .bind(19, trimmed_or_none(data.user_data_2))
      .bind(20, trimmed_or_none(data.user_data_3))
      .bind(21, trimmed_or_none(data.user_data_4))
      .bind(22, data.has_corrected_coords)
      .bind(23, trimmed_or_none(data.found_date))
      .bind(24, kept_elevation(data.elevation))
      .bind(25, data.user_flag)
      .bind(26, trimmed_or_none(data.personal_note));
}

RawJson create_cache(app::AppRecord& record, const UpdateGeocache& data) {
  sqlite3* db = active_db(record);
  // Trimming and upper-casing come before the check, so " gc1a2 " is accepted and stored as
  // "GC1A2", and the length limit does not count outer blanks.
  const std::string code = util::ascii_upper(trimmed(data.gc_code));
  if (!valid_new_gc_code(code))
    throw Error("Ungültiger GC-Code (1\u201320 Zeichen, nur Buchstaben, Ziffern, '-' oder '_').");
  const std::string name = trimmed(data.name);
  check_name_and_coordinates(name, data.lat, data.lon);

  // Opened before the lookup, so that the existence check and the insert belong to one
  // transaction.
  sqlite::Transaction transaction = begin_transaction(db);
  bool exists = false;
  try {
    exists = cache_code_exists(db, code);
  } catch (const sqlite::DbError& error) {
    throw Error(error.what());
  }
  if (exists) fail("Ein Cache mit dem Code '{}' existiert bereits in dieser Datenbank.", code);

  std::string cache_type = trimmed(data.cache_type);
  if (cache_type.empty()) cache_type = "Traditional Cache";
  try {
    sqlite::Statement insert(
        db,
        "INSERT INTO caches (gc_code, name, cache_type, container, difficulty, terrain, favorite_points, "
        "lat, lon, owner, placed_date, country, state, available, archived, found, short_description, "
        "short_description_html, long_description, long_description_html, encoded_hints, url, "
        "user_data_1, user_data_2, user_data_3, user_data_4, has_corrected_coords, found_date, "
        "elevation, user_flag, personal_note, imported_at) VALUES (?29, ?1, ?27, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 0, ?16, 0, ?17, ?28, ?18, ?19, ?20, ?21, ?22, ?23, ?24, "
        "?25, ?26, datetime('now'))");
    bind_edited_fields(insert, name, data);
    // The link is built from the upper-cased code, and only when no address was entered.
    // update_cache has no such fallback, so an address cleared there stays cleared.
    insert.bind(27, cache_type).bind(28, default_listing_url(trimmed_or_none(data.url), code)).bind(29, code);
    insert.run();
  } catch (const sqlite::DbError& error) {
    fail("Cache '{}' konnte nicht angelegt werden: {}", code, error.what());
  }
  // For a new cache a missing list and an empty one mean the same; in update_cache they differ.
  if (data.attributes && !data.attributes->empty()) insert_attributes(db, code, *data.attributes);
  commit_transaction(transaction);
  return read_back(db, code, "Neu angelegter Cache konnte nicht geladen werden: {}");
}

// The values for orig_lat and orig_lon; a default-constructed one holds neither.
struct OriginalPosition {
  std::optional<double> lat, lon;
};

// The position before a correction, from the stored row and the new coordinates.
OriginalPosition original_position(sqlite3* db, const UpdateGeocache& data) {
  // Must run before the UPDATE, because the position being replaced can only be read while the row
  // still holds it.
  double old_lat = 0, old_lon = 0;
  std::optional<double> stored_lat, stored_lon;
  try {
    sqlite::Statement previous(db, "SELECT lat, lon, orig_lat, orig_lon FROM caches WHERE gc_code = ?1");
    previous.bind(1, data.gc_code);
    // No row means an unknown code; update_cache then finds that nothing changed and reports it.
    if (!previous.step()) return {};
    sqlite::Row row(previous.get());
    old_lat = row.real(0);
    old_lon = row.real(1);
    stored_lat = row.opt_real(2);
    stored_lon = row.opt_real(3);
    if (!row.ok()) return {};
  } catch (const sqlite::DbError&) {
    return {};
  }
  // The UPDATE writes both original columns every time, so without a correction the stored values
  // are handed back to survive it.
  if (!data.has_corrected_coords) return {stored_lat, stored_lon};
  // The first original wins. A cache moved from 50.1 to 50.2 and later to 50.3 keeps 50.1 as its
  // original latitude, not 50.2.
  if (stored_lat && stored_lon) return {stored_lat, stored_lon};
  // Differences up to 1e-7 degrees, about a centimetre of latitude, count as rounding and not as a
  // move. Going from 50.1 to 50.2 records 50.1 as the original; setting the flag without moving
  // the cache records none.
  if (std::fabs(old_lat - data.lat) > 1e-7 || std::fabs(old_lon - data.lon) > 1e-7) return {old_lat, old_lon};
  return {};
}

RawJson update_cache(app::AppRecord& record, const UpdateGeocache& data) {
  sqlite3* db = active_db(record);
  const std::string name = trimmed(data.name);
  check_name_and_coordinates(name, data.lat, data.lon);

  sqlite::Transaction transaction = begin_transaction(db);
  OriginalPosition original = original_position(db, data);
  int changed = 0;
  try {
    sqlite::Statement update(
        db,
        "UPDATE caches SET name = ?1, cache_type = ?27, container = ?2, difficulty = ?3, terrain = ?4, "
        "favorite_points = ?5, lat = ?6, lon = ?7, owner = ?8, placed_date = ?9, country = ?10, "
        "state = ?11, available = ?12, archived = ?13, found = ?14, short_description = ?15, "
        "long_description = ?16, encoded_hints = ?17, url = ?28, user_data_1 = ?18, "
        "user_data_2 = ?19, user_data_3 = ?20, user_data_4 = ?21, has_corrected_coords = ?22, "
        "orig_lat = ?30, orig_lon = ?31, found_date = ?23, elevation = ?24, user_flag = ?25, "
        "personal_note = ?26 WHERE gc_code = ?29");
    bind_edited_fields(update, name, data);
    update.bind(27, trimmed(data.cache_type))
        .bind(28, trimmed_or_none(data.url))
        .bind(29, data.gc_code)
        .bind(30, original.lat)
        .bind(31, original.lon);
    update.run();
    // Has to be read straight after the run, since the attribute statements below would replace
    // the count.
    changed = sqlite3_changes(db);
  } catch (const sqlite::DbError& error) {
    fail("Cache '{}' konnte nicht aktualisiert werden: {}", data.gc_code, error.what());
  }
  // Checked before the attributes are touched, so that none are written for a code without a
  // cache. SQLite counts matched rows even when no value differs, so zero means the code was not
  // found.
  if (changed == 0) fail("Cache '{}' wurde nicht gefunden.", data.gc_code);

  // A missing list leaves the stored attributes alone, while a present list replaces them all; an
  // empty one therefore removes every attribute.
  if (data.attributes) {
    try {
      sqlite::Statement remove(db, "DELETE FROM cache_attributes WHERE gc_code = ?1");
      remove.bind(1, data.gc_code);
      remove.run();
    } catch (const sqlite::DbError& error) {
      fail("Attribute konnten nicht aktualisiert werden: {}", error.what());
    }
    insert_attributes(db, data.gc_code, *data.attributes);
  }
  commit_transaction(transaction);
  return read_back(db, data.gc_code, "Aktualisierter Cache konnte nicht geladen werden: {}");
}

// One column of a bulk update. The column name is pasted into the SQL text, so it must be a fixed
// literal and never come from the request; the values are bound. is_flag tells which of flag and
// text counts.
struct Assignment {
  const char* column;
  std::optional<std::string> text;
  bool flag = false;
  bool is_flag = false;
};

// The set_ switches choose the columns and the values are separate, so a switch with blank text
// clears the column, whereas a switch that is off leaves it as it is.
std::vector<Assignment> bulk_assignments(const BulkUpdateCachesRequest& r) {
  std::vector<Assignment> out;
  auto text = [&](const char* column, const std::optional<std::string>& value) {
    out.push_back({column, trimmed_or_none(value), false, false});
  };
  auto flag = [&](const char* column, bool value) { out.push_back({column, std::nullopt, value, true}); };
  if (r.set_user_data_1) text("user_data_1", r.user_data_1);
  if (r.set_user_data_2) text("user_data_2", r.user_data_2);
  if (r.set_user_data_3) text("user_data_3", r.user_data_3);
  if (r.set_user_data_4) text("user_data_4", r.user_data_4);
  if (r.set_found) flag("found", r.found);
  if (r.set_found_date) text("found_date", r.found_date);
  // The status covers two columns that are written together, so a cache does not keep one half of
  // its former status.
  if (r.set_status) flag("available", r.available), flag("archived", r.archived);
  if (r.set_user_flag) flag("user_flag", r.user_flag);
  return out;
}

std::uint64_t bulk_update_caches(app::AppRecord& record, const BulkUpdateCachesRequest& request) {
  // Both empty cases return before the connection is asked for, so they answer 0 even with no
  // database open; without any column the SET list would also be invalid SQL.
  if (request.gc_codes.empty()) return 0;
  std::vector<Assignment> assignments = bulk_assignments(request);
  if (assignments.empty()) return 0;
  sqlite3* db = active_db(record);
  sqlite::Transaction transaction = begin_transaction(db);

  // Parameters follow the order of the assignments and the code comes last: with user_data_1 and
  // found chosen, the text is "user_data_1 = ?1, found = ?2" and the code is ?3.
  std::string sets;
  for (std::size_t i = 0; i < assignments.size(); ++i)
    sets += fmt::format("{}{} = ?{}", i ? ", " : "", assignments[i].column, i + 1);
  const int code_index = static_cast<int>(assignments.size()) + 1;
  std::optional<sqlite::Statement> update;
  try {
    update.emplace(db, fmt::format("UPDATE caches SET {} WHERE gc_code = ?{}", sets, code_index));
  } catch (const sqlite::DbError& error) {
    fail("Massenänderung konnte nicht vorbereitet werden: {}", error.what());
  }
  std::uint64_t total = 0;
  // One prepared statement serves all codes. An unknown code adds 0 without failing, and a
  // repeated one counts each time: {"GC1", "GC1", "GC9"} with a single GC1 row and no GC9 totals
  // 2. A database error on any code ends the batch before the commit.
  for (const std::string& code : request.gc_codes) {
    try {
      update->reset();
      for (std::size_t i = 0; i < assignments.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (assignments[i].is_flag)
          update->bind(index, assignments[i].flag);
        else
          update->bind(index, assignments[i].text);
      }
      update->bind(code_index, code);
      update->run();
      total += static_cast<std::uint64_t>(sqlite3_changes(db));
    } catch (const sqlite::DbError& error) {
      fail("Cache '{}' konnte nicht aktualisiert werden: {}", code, error.what());
    }
  }
  commit_transaction(transaction);
  return total;
}

bool set_cache_user_flag(app::AppRecord& record, const std::string& gc_code, bool flag) {
  sqlite3* db = active_db(record);
  try {
    sqlite::Statement update(db, "UPDATE caches SET user_flag = ?1 WHERE gc_code = ?2");
    update.bind(1, flag).bind(2, gc_code);
    update.run();
  } catch (const sqlite::DbError& error) {
    fail("User-Flag für '{}' konnte nicht gespeichert werden: {}", gc_code, error.what());
  }
  // Setting a flag to the value it already has still counts as a matched row, so this fires only
  // for an unknown code.
  if (sqlite3_changes(db) == 0) fail("Cache '{}' wurde nicht gefunden.", gc_code);
  return flag;
}

std::uint64_t clear_all_user_flags(app::AppRecord& record) {
  sqlite3* db = active_db(record);
  try {
    // The condition keeps the count meaningful: with ten caches of which three are flagged, the
    // answer is 3 and not 10. Having nothing to clear is no error.
    sqlite::Statement update(db, "UPDATE caches SET user_flag = 0 WHERE user_flag != 0");
    update.run();
  } catch (const sqlite::DbError& error) {
    fail("User-Flags konnten nicht zurückgesetzt werden: {}", error.what());
  }
  return static_cast<std::uint64_t>(sqlite3_changes(db));
}

std::optional<std::string> set_cache_personal_note(app::AppRecord& record, const std::string& gc_code,
                                                   const std::optional<std::string>& note_text) {
  sqlite3* db = active_db(record);
  std::optional<std::string> note = trimmed_or_none(note_text);
  try {
    // Unlike the other edits here, both sides go through UPPER, so a note sent for "gc1a2" reaches
    // the cache stored as "GC1A2". Blank text clears the note.
    sqlite::Statement update(db, "UPDATE caches SET personal_note = ?1 WHERE UPPER(gc_code) = UPPER(?2)");
    update.bind(1, note).bind(2, gc_code);
    update.run();
  } catch (const sqlite::DbError& error) {
    fail("Notiz für '{}' konnte nicht gespeichert werden: {}", gc_code, error.what());
  }
  if (sqlite3_changes(db) == 0) fail("Cache '{}' wurde nicht gefunden.", gc_code);
  return note;
}

// Registers a synchronous command whose arguments are read first (an argument error is answered, not
// logged) and whose work runs under the AppState mutex with failures logged under `tag`.
template <typename Read>
void add_logged(app::Dispatcher& dispatcher, const char* name, const char* tag, Read read) {
  // Works in two stages: `read` takes the arguments from the call and returns a closure that owns
  // them, and that closure does the work on the record. `tag` is kept as a bare pointer, so it
  // must outlive the dispatcher, as a string literal does.
  dispatcher.add(name, app::Mode::Sync, [tag, read](Call& call) -> Answer {
    auto work = read(call);
    app::AppState& state = app_state(call);
    std::lock_guard lock(state.mutex);
    // Runs with the lock still held, so the whole edit, including reading the cache back, sees no
    // other command that takes this mutex.
    return log_command_error(tag, [&]() -> Answer { return work(state.record); });
  });
}

}  // namespace

void register_cache_edit_commands(app::Dispatcher& dispatcher) {
  add_logged(dispatcher, "create_cache", "cache.create", [](Call& call) {
    return [data = read_update_geocache_arg(call)](app::AppRecord& r) -> Answer {
      return create_cache(r, data);
    };
  });
  add_logged(dispatcher, "update_cache", "cache.update", [](Call& call) {
    return [data = read_update_geocache_arg(call)](app::AppRecord& r) -> Answer {
      return update_cache(r, data);
    };
  });
  add_logged(dispatcher, "bulk_update_caches", "cache.bulk_update", [](Call& call) {
    return [request = read_bulk_update_arg(call)](app::AppRecord& r) -> Answer {
      return Json(bulk_update_caches(r, request));
    };
  });
  add_logged(dispatcher, "set_cache_user_flag", "cache.set_user_flag", [](Call& call) {
    return [code = app::arg_text(call, "gcCode"), flag = app::arg_flag(call, "userFlag")](
               app::AppRecord& r) -> Answer { return Json(set_cache_user_flag(r, code, flag)); };
  });
  add_logged(dispatcher, "clear_all_user_flags", "cache.clear_user_flags",
             [](Call&) { return [](app::AppRecord& r) -> Answer { return Json(clear_all_user_flags(r)); }; });
  add_logged(dispatcher, "set_cache_personal_note", "cache.set_personal_note", [](Call& call) {
    return [code = app::arg_text(call, "gcCode"),
            note = app::arg_text_opt(call, "personalNote")](app::AppRecord& r) -> Answer {
      auto stored = set_cache_personal_note(r, code, note);
      // A cleared note is answered as JSON null, so the caller can tell what was stored after
      // trimming.
      return stored ? Json(*stored) : Json(nullptr);
    };
  });
  // The related command groups are registered from here too, so a single call to this function
  // covers them.
  register_waypoint_edit_commands(dispatcher);
  register_cache_delete_commands(dispatcher);
  register_gc_code_import_command(dispatcher);
}

}  // namespace trevanto::db
