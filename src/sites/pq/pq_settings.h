// The pocket-query job's housekeeping settings: their record, readers, normalisation and store in the
// active database's metadata under "pq_housekeeping_settings".
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "util/json.h"
#include "util/strict_json.h"

namespace trevanto::sites {

inline constexpr std::string_view kPqSettingsKey = "pq_housekeeping_settings";
inline constexpr std::string_view kNoActiveDatabaseLong =
    "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";

struct PqHousekeepingSettings {
  std::string name_include;
  std::string name_exclude;
  bool archive_missing = false;
  bool mark_missing = false;
  std::uint8_t mark_user_field = 1;
  std::string mark_value;
  bool move_found_to_db = false;
  std::string move_found_target_db;
  bool delete_found = false;
  bool exclude_own_caches = false;
  bool skip_own_caches_on_import = false;
  bool operator==(const PqHousekeepingSettings&) const = default;
};

// The position 0 to 10 of a JSON key in the record's field order, or nothing for any other key.
std::optional<std::size_t> pq_settings_field_id(std::string_view key);

// Reads the record from a JSON value (an object by key, or an array of the values in field order);
// missing fields take their defaults. Nothing, with `error` set, for a value of the wrong type.
std::optional<PqHousekeepingSettings> read_pq_housekeeping_settings(const util::JsonNode& node,
                                                                    std::string* error);

// Reads the argument "settings" of a call; a wrong type is the call's invalid-arguments error.
PqHousekeepingSettings read_pq_housekeeping_settings(const app::Call& call);

// The compact JSON text with the eleven keys in field order.
std::string serialize_pq_housekeeping_settings(const PqHousekeepingSettings& settings);

// The JSON object of the record for answers.
OrderedJson pq_housekeeping_settings_json(const PqHousekeepingSettings& settings);

// The stored record of the database `db`, the active one (defaults when none or unreadable; markUserField
// outside 1..4 becomes 1); null `db` means no database is open. The caller holds the AppState lock. Throws
// trevanto::Error with the German text.
PqHousekeepingSettings load_pq_housekeeping_settings(sqlite3* db);

// Normalises and stores the record in the database `db`, the active one; answers the record as stored.
// The caller holds the AppState lock. Throws trevanto::Error with the German text; nothing is written on
// failure.
PqHousekeepingSettings store_pq_housekeeping_settings(sqlite3* db, PqHousekeepingSettings settings);

// get_pq_housekeeping_settings, save_pq_housekeeping_settings.
void register_pq_settings_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::sites
