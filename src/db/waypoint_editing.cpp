// save_waypoint and delete_waypoint.
#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "app/dispatcher.h"
#include "db/cache_editing.h"
#include "db/cache_reading.h"
#include "db/edit_requests.h"
#include "sqlite/row_reader.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::db {

// Reads the waypoint stored under exactly `code`; false with the access layer's message otherwise.
bool load_waypoint_by_code(sqlite3* db, std::string_view code, WaypointRecord& out, std::string& error) {
  sqlite::StmtHandle stmt =
      sqlite::prepare_row_statement(db,
                                    "SELECT id, code, parent_gc_code, prefix, name, waypoint_type, "
                                    "lat, lon, comment, url\nFROM waypoints WHERE code = ?1",
                                    error);
  if (!stmt || !sqlite::bind_text_param(stmt.get(), 1, code, error)) return false;
  int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) {
    error = sqlite::kNoRowsText;
    return false;
  }
  if (rc != SQLITE_ROW) {
    error = sqlite::statement_error(stmt.get());
    return false;
  }
  return waypoint_from_row(stmt.get(), out, error);
}

namespace {

using app::Answer;
using app::Call;

std::string trimmed(std::string_view text) { return std::string(util::trim_unicode(text)); }

// The first `count` characters of valid UTF-8 `text`.
std::string first_characters(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, util::utf8_prefix_bytes(text, count)));
}

struct CleanWaypoint {
  std::string code, parent, prefix, name, type;
  std::optional<std::string> comment, url;
};

CleanWaypoint clean_request(const SaveWaypointRequest& request) {
  if (!std::isfinite(request.lat) || !std::isfinite(request.lon) || request.lat < -90 || request.lat > 90 ||
      request.lon < -180 || request.lon > 180)
    throw Error("Ungültige Wegpunkt-Koordinaten.");
  CleanWaypoint w;
  w.parent = util::ascii_upper(trimmed(request.parent_gc_code));
  if (w.parent.empty()) throw Error("Übergeordneter GC-Code fehlt.");
  const std::string given_prefix = util::ascii_upper(trimmed(request.prefix));
  w.code = util::ascii_upper(trimmed(request.code));
  if (w.code.empty()) {
    std::string_view parent_rest = w.parent;
    if (parent_rest.size() >= 2 && parent_rest.substr(0, 2) == "GC") parent_rest.remove_prefix(2);
    w.code = (given_prefix.empty() ? std::string("WP") : given_prefix) + std::string(parent_rest);
  }
  w.prefix = given_prefix.empty() ? first_characters(w.code, 2) : given_prefix;
  w.name = trimmed(request.name);
  if (w.name.empty()) w.name = w.code;
  w.type = trimmed(request.waypoint_type);
  if (w.type.empty()) w.type = "Reference Point";
  w.comment = trimmed_or_none(request.comment);
  w.url = trimmed_or_none(request.url);
  return w;
}

std::string save_waypoint(app::AppRecord& record, const SaveWaypointRequest& request) {
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  sqlite3* db = record.connection->get();
  const CleanWaypoint w = clean_request(request);

  std::optional<sqlite::Transaction> transaction;
  try {
    transaction.emplace(db);
  } catch (const sqlite::DbError& error) {
    fail("Transaktion konnte nicht gestartet werden: {}", error.what());
  }

  // The row stored under the old code goes, whatever the letter case of either code; a row stored
  // under exactly the new code is kept and updated in place by the upsert.
  const std::string original = request.original_code ? trimmed(*request.original_code) : std::string();
  if (!original.empty() && original != w.code) {
    try {
      sqlite::Statement remove(db,
                               "DELETE FROM waypoints WHERE code = ?1 COLLATE NOCASE AND code != ?3 "
                               "AND parent_gc_code = ?2 COLLATE NOCASE");
      remove.bind(1, original).bind(2, w.parent).bind(3, w.code);
      remove.run();
    } catch (const sqlite::DbError& error) {
      fail("Alter Wegpunkt konnte nicht ersetzt werden: {}", error.what());
    }
  }

  try {
    sqlite::Statement upsert(
        db,
        "INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, "
        "url, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, datetime('now')) "
        "ON CONFLICT(code) DO UPDATE SET parent_gc_code = excluded.parent_gc_code, "
        "prefix = excluded.prefix, name = excluded.name, waypoint_type = excluded.waypoint_type, "
        "lat = excluded.lat, lon = excluded.lon, comment = excluded.comment, url = excluded.url, "
        "updated_at = datetime('now')");
    upsert.bind(1, w.code)
        .bind(2, w.parent)
        .bind(3, w.prefix)
        .bind(4, w.name)
        .bind(5, w.type)
        .bind(6, request.lat)
        .bind(7, request.lon)
        .bind(8, w.comment)
        .bind(9, w.url);
    upsert.run();
  } catch (const sqlite::DbError& error) {
    fail("Wegpunkt '{}' konnte nicht gespeichert werden: {}", w.code, error.what());
  }

  WaypointRecord saved;
  std::string error;
  if (!load_waypoint_by_code(db, w.code, saved, error))
    fail("Gespeicherter Wegpunkt konnte nicht geladen werden: {}", error);
  try {
    transaction->commit();
  } catch (const sqlite::DbError& failure) {
    fail("Transaktion konnte nicht abgeschlossen werden: {}", failure.what());
  }
  std::string out;
  serialize_waypoint(saved, out);
  return out;
}

std::uint64_t delete_waypoint(app::AppRecord& record, const std::string& code) {
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  sqlite3* db = record.connection->get();
  try {
    sqlite::Statement remove(db, "DELETE FROM waypoints WHERE code = ?1 COLLATE NOCASE");
    remove.bind(1, trimmed(code));
    remove.run();
  } catch (const sqlite::DbError& error) {
    fail("Wegpunkt konnte nicht gelöscht werden: {}", error.what());
  }
  return static_cast<std::uint64_t>(sqlite3_changes(db));
}

}  // namespace

void register_waypoint_edit_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("save_waypoint", app::Mode::Sync, [](Call& call) -> Answer {
    SaveWaypointRequest request = read_save_waypoint_arg(call);
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return app::RawJson{save_waypoint(state.record, request)};
  });
  dispatcher.add("delete_waypoint", app::Mode::Sync, [](Call& call) -> Answer {
    std::string code = app::arg_text(call, "code");
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return Json(delete_waypoint(state.record, code));
  });
}

}  // namespace trevanto::db
