#include "sites/pq/pq_settings.h"

#include <array>
#include <mutex>

#include "app/record_reader.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::sites {

namespace {

constexpr std::array<const char*, 11> kFieldNames = {
    "nameInclude",   "nameExclude",      "archiveMissing",        "markMissing",
    "markUserField", "markValue",        "moveFoundToDb",         "moveFoundTargetDb",
    "deleteFound",   "excludeOwnCaches", "skipOwnCachesOnImport",
};

std::string trimmed(const std::string& text) { return std::string(util::trim_unicode(text)); }

}  // namespace

std::optional<std::size_t> pq_settings_field_id(std::string_view key) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (key == kFieldNames[i]) return i;
  return std::nullopt;
}

std::optional<PqHousekeepingSettings> read_pq_housekeeping_settings(const util::JsonNode& node,
                                                                    std::string* error) {
  using namespace app::record;
  PqHousekeepingSettings s;
  const Field fields[] = {
      {kFieldNames[0], false, text_field(s.name_include)},
      {kFieldNames[1], false, text_field(s.name_exclude)},
      {kFieldNames[2], false, flag_field(s.archive_missing)},
      {kFieldNames[3], false, flag_field(s.mark_missing)},
      {kFieldNames[4], false, integer_field(s.mark_user_field, "u8")},
      {kFieldNames[5], false, text_field(s.mark_value)},
      {kFieldNames[6], false, flag_field(s.move_found_to_db)},
      {kFieldNames[7], false, text_field(s.move_found_target_db)},
      {kFieldNames[8], false, flag_field(s.delete_found)},
      {kFieldNames[9], false, flag_field(s.exclude_own_caches)},
      {kFieldNames[10], false, flag_field(s.skip_own_caches_on_import)},
  };
  std::string message;
  if (!read_struct(node, "struct PqHousekeepingSettings", fields, message)) {
    if (error) *error = std::move(message);
    return std::nullopt;
  }
  return s;
}

PqHousekeepingSettings read_pq_housekeeping_settings(const app::Call& call) {
  util::JsonNode node = app::record::record_arg(call, "settings");
  std::string error;
  auto settings = read_pq_housekeeping_settings(node, &error);
  if (!settings) app::invalid_args(call, "settings", error);
  return *settings;
}

OrderedJson pq_housekeeping_settings_json(const PqHousekeepingSettings& s) {
  OrderedJson out = OrderedJson::object();
  out["nameInclude"] = s.name_include;
  out["nameExclude"] = s.name_exclude;
  out["archiveMissing"] = s.archive_missing;
  out["markMissing"] = s.mark_missing;
  out["markUserField"] = s.mark_user_field;
  out["markValue"] = s.mark_value;
  out["moveFoundToDb"] = s.move_found_to_db;
  out["moveFoundTargetDb"] = s.move_found_target_db;
  out["deleteFound"] = s.delete_found;
  out["excludeOwnCaches"] = s.exclude_own_caches;
  out["skipOwnCachesOnImport"] = s.skip_own_caches_on_import;
  return out;
}

std::string serialize_pq_housekeeping_settings(const PqHousekeepingSettings& settings) {
  return dump_json(pq_housekeeping_settings_json(settings));
}

PqHousekeepingSettings load_pq_housekeeping_settings(sqlite3* db) {
  if (!db) throw Error(std::string(kNoActiveDatabaseLong));
  std::optional<std::string> stored;
  try {
    sqlite::Statement statement(db, "SELECT value FROM metadata WHERE key = ?1");
    statement.bind(1, kPqSettingsKey);
    if (statement.step()) {
      int type = statement.column_type(0);
      if (type != SQLITE_TEXT)
        fail("PQ-Einstellungen konnten nicht geladen werden: {}",
             fmt::format("Invalid column type {} at index: 0, name: value", type == SQLITE_NULL ? "Null"
                                                                            : type == SQLITE_INTEGER
                                                                                ? "Integer"
                                                                            : type == SQLITE_FLOAT ? "Real"
                                                                                                   : "Blob"));
      stored = statement.column_text(0);
    }
  } catch (const sqlite::DbError& e) {
    fail("PQ-Einstellungen konnten nicht geladen werden: {}", e.what());
  }
  PqHousekeepingSettings settings;
  if (stored) {
    if (auto node = util::parse_strict_json(*stored)) {
      if (auto read = read_pq_housekeeping_settings(*node, nullptr)) settings = *read;
    }
  }
  if (settings.mark_user_field < 1 || settings.mark_user_field > 4) settings.mark_user_field = 1;
  return settings;
}

PqHousekeepingSettings store_pq_housekeeping_settings(sqlite3* db, PqHousekeepingSettings s) {
  if (!db) throw Error(std::string(kNoActiveDatabaseLong));
  s.name_include = trimmed(s.name_include);
  s.name_exclude = trimmed(s.name_exclude);
  s.mark_value = trimmed(s.mark_value);
  s.move_found_target_db = trimmed(s.move_found_target_db);
  if (s.mark_user_field == 0) s.mark_user_field = 1;
  if (s.mark_user_field > 4) s.mark_user_field = 4;
  if (s.delete_found) s.move_found_to_db = false;
  try {
    sqlite::Statement statement(db,
                                "INSERT INTO metadata (key, value) VALUES (?1, ?2)\n"
                                "             ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    statement.bind(1, kPqSettingsKey).bind(2, serialize_pq_housekeeping_settings(s));
    statement.run();
  } catch (const sqlite::DbError& e) {
    fail("PQ-Einstellungen konnten nicht gespeichert werden: {}", e.what());
  }
  return s;
}

void register_pq_settings_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("get_pq_housekeeping_settings", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return pq_housekeeping_settings_json(load_pq_housekeeping_settings(app::active_connection(state.record)));
  });
  dispatcher.add("save_pq_housekeeping_settings", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    PqHousekeepingSettings settings = read_pq_housekeeping_settings(call);
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    std::lock_guard lock(state.mutex);
    return pq_housekeeping_settings_json(
        store_pq_housekeeping_settings(app::active_connection(state.record), std::move(settings)));
  });
}

}  // namespace trevanto::sites
