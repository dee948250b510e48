#include "browser/page_updates.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "browser/browser_tasks.h"
#include "sqlite/sqlite.h"
#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

void log_line(app::AppHandle& app, const std::string& line) {
  if (auto* browser = app::get_browser_state(app)) app::browser_log(*browser, line);
}

}  // namespace

void auto_update_personal_note(app::AppHandle& app, const std::string& gc_code, const std::string& note) {
  app::AppState* state = app::get_app_state(app);
  if (!state) return;
  std::string stored_code;
  std::string new_note;
  std::optional<std::string> error;
  {
    std::lock_guard lock(state->mutex);
    if (!state->record.config.scrape_personal_note) return;
    new_note = std::string(util::trim_unicode(note));
    sqlite3* db = app::active_connection(state->record);
    if (new_note.empty() || !db) return;
    try {
      sqlite::Statement select(
          db, "SELECT gc_code, personal_note FROM caches WHERE UPPER(gc_code) = UPPER(?1) LIMIT 1");
      select.bind(1, gc_code);
      if (!select.step()) return;
      stored_code = select.column_text(0);
      std::optional<std::string> stored_note = select.column_text_opt(1);
      if (stored_note && util::trim_unicode(*stored_note) == new_note) return;
      sqlite::Statement update(db, "UPDATE caches SET personal_note = ?1 WHERE gc_code = ?2");
      update.bind(1, new_note).bind(2, stored_code);
      update.run();
    } catch (const sqlite::DbError& failure) {
      error = fmt::format("Notiz konnte nicht aktualisiert werden: {}", failure.what());
    }
  }
  if (error) {
    log_line(app, fmt::format("auto-update personal_note failed for {}: {}", gc_code, *error));
    return;
  }
  log_line(app, fmt::format("auto-updated personal_note for existing cache {}", stored_code));
  OrderedJson payload = OrderedJson::object();
  payload["gcCode"] = stored_code;
  payload["personalNote"] = new_note;
  app.emit(app::kMainWindow, "gc-cache-personal-note-updated", dump_json(payload));
}

void auto_update_favorite_points(app::AppHandle& app, const std::string& gc_code,
                                 std::int64_t favorite_points) {
  app::AppState* state = app::get_app_state(app);
  if (!state) return;
  std::string stored_code;
  std::optional<std::string> error;
  {
    std::lock_guard lock(state->mutex);
    sqlite3* db = app::active_connection(state->record);
    if (!state->record.config.scrape_favorite_points || !db) return;
    try {
      sqlite::Statement select(
          db, "SELECT gc_code, favorite_points FROM caches WHERE UPPER(gc_code) = UPPER(?1) LIMIT 1");
      select.bind(1, gc_code);
      if (!select.step()) return;
      stored_code = select.column_text(0);
      int type = select.column_type(1);
      if (type != SQLITE_NULL && type != SQLITE_INTEGER)
        throw sqlite::DbError(SQLITE_MISMATCH, "favorite_points is not an integer");
      if (type == SQLITE_INTEGER && select.column_int64(1) == favorite_points) return;
      sqlite::Statement update(db, "UPDATE caches SET favorite_points = ?1 WHERE gc_code = ?2");
      update.bind(1, favorite_points).bind(2, stored_code);
      update.run();
    } catch (const sqlite::DbError& failure) {
      error = fmt::format("Favoritenpunkte konnten nicht aktualisiert werden: {}", failure.what());
    }
  }
  if (error) {
    log_line(app, fmt::format("auto-update favorite_points failed for {}: {}", gc_code, *error));
    return;
  }
  log_line(app, fmt::format("auto-updated favorite_points={} for existing cache {}", favorite_points,
                            stored_code));
  OrderedJson payload = OrderedJson::object();
  payload["gcCode"] = stored_code;
  payload["favoritePoints"] = favorite_points;
  app.emit(app::kMainWindow, "gc-cache-favorites-updated", dump_json(payload));
}

void spawn_personal_note_update(app::AppHandle& app, std::string gc_code, std::string note) {
  spawn_task([&app, gc_code = std::move(gc_code), note = std::move(note)] {
    auto_update_personal_note(app, gc_code, note);
  });
}

void spawn_favorite_update(app::AppHandle& app, std::string gc_code, std::int64_t favorite_points) {
  spawn_task([&app, gc_code = std::move(gc_code), favorite_points] {
    auto_update_favorite_points(app, gc_code, favorite_points);
  });
}

}  // namespace trevanto::browser
