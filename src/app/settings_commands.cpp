/*
 * Handles the page's commands for application settings, filter presets and table columns. Each
 * handler reads its arguments first and then works on the AppRecord inside with_record, so a
 * refused argument leaves the record alone. Settings are normalised onto a copy of the config and
 * compared with record.page_settings, the form the page last got; just the differences reach the
 * live config and the settings file. That comparison needs page_settings renewed whenever settings
 * are answered, which both settings handlers do. Presets live in the same config, while the column
 * layout is text in the active database's metadata table.
 */
#include "app/settings_commands.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/record_reader.h"
#include "app/settings_file.h"
#include "sqlite/sqlite.h"
#include "util/utf8_text.h"

namespace trevanto::app {

namespace {

using util::JsonNode;

// Home counts only as a complete pair: one missing coordinate, a NaN or an infinity refuses both.
// The limits themselves belong to the range, so latitude 90 and longitude -180 pass while latitude
// 90.5 fails.
bool valid_home(const std::optional<double>& lat, const std::optional<double>& lon) {
  return lat && lon && std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 &&
         std::fabs(*lon) <= 180;
}

// The settings as a save sends them, before normalisation.
struct AppSettingsInput {
  // Language and theme carry no default because read_app_settings requires them. The other initial
  // values stand in for omitted keys, so leaving out checkForUpdates reads as true, not as
  // unchanged.
  std::string language;
  std::string theme;
  bool check_for_updates = true;
  std::string listing_browser = "internal";
  std::uint32_t lab_cache_finds = 0;
  std::optional<std::string> cacher_name;
  std::optional<double> home_lat;
  std::optional<double> home_lon;
  bool gc_profile_sync_dismissed_name = false;
  bool gc_profile_sync_dismissed_home = false;
  bool scrape_favorite_points = true;
  bool scrape_personal_note = false;
};

AppSettingsInput read_app_settings(const Call& call) {
  using namespace record;
  JsonNode node = record_arg(call, "settings");
  AppSettingsInput in;
  const Field fields[] = {
      {"language", true, text_field(in.language)},
      {"theme", true, text_field(in.theme)},
      {"checkForUpdates", false, flag_field(in.check_for_updates)},
      {"listingBrowser", false, text_field(in.listing_browser)},
      {"labCacheFinds", false, integer_field(in.lab_cache_finds, "u32")},
      {"cacherName", false, optional_text_field(in.cacher_name)},
      {"homeLat", false, optional_number_field(in.home_lat)},
      {"homeLon", false, optional_number_field(in.home_lon)},
      {"gcProfileSyncDismissedName", false, flag_field(in.gc_profile_sync_dismissed_name)},
      {"gcProfileSyncDismissedHome", false, flag_field(in.gc_profile_sync_dismissed_home)},
      {"scrapeFavoritePoints", false, flag_field(in.scrape_favorite_points)},
      {"scrapePersonalNote", false, flag_field(in.scrape_personal_note)},
  };
  std::string error;
  if (!read_struct(node, "struct AppSettings", fields, error)) invalid_args(call, "settings", error);
  return in;
}

void store_app_settings(PersistedConfig& config, const AppSettingsInput& in) {
  // Unknown text falls back to a fixed choice instead of being refused: language "fr" becomes
  // "de", theme "blue" becomes "dark", listing browser "other" becomes "internal".
  config.language = in.language == "en" ? "en" : "de";
  config.theme = in.theme == "system" ? "system" : in.theme == "light" ? "light" : "dark";
  config.check_for_updates = in.check_for_updates;
  config.listing_browser = in.listing_browser == "system" ? "system" : "internal";
  config.lab_cache_finds = in.lab_cache_finds;
  config.cacher_name.reset();
  if (in.cacher_name) {
    std::string name(util::trim_unicode(*in.cacher_name));
    if (!name.empty()) config.cacher_name = std::move(name);
  }
  // An incomplete or out-of-range pair clears both coordinates, so latitude 51 sent without a
  // longitude erases the home in this config.
  if (valid_home(in.home_lat, in.home_lon)) {
    config.home_lat = in.home_lat;
    config.home_lon = in.home_lon;
  } else {
    config.home_lat.reset();
    config.home_lon.reset();
  }
  config.gc_profile_sync_dismissed_name = in.gc_profile_sync_dismissed_name;
  config.gc_profile_sync_dismissed_home = in.gc_profile_sync_dismissed_home;
  config.scrape_favorite_points = in.scrape_favorite_points;
  config.scrape_personal_note = in.scrape_personal_note;
}

// Takes from `sent` what the page changed: the keys whose values differ from what it last got (`known`).
void apply_page_changes(PersistedConfig& config, const PersistedConfig& sent, const OrderedJson& sent_json,
                        const OrderedJson& known) {
  // Both JSON values come from app_settings_from_config, so equal settings compare equal. Say the
  // page got theme "dark" and the config has since taken "light" from another process: a page that
  // sends "dark" again changed nothing, and "light" stays. The contains test has to come first,
  // since indexing a const JSON object with an absent key is not allowed.
  const auto changed = [&](const char* key) { return !known.contains(key) || sent_json[key] != known[key]; };
  if (changed("language")) config.language = sent.language;
  if (changed("theme")) config.theme = sent.theme;
  if (changed("checkForUpdates")) config.check_for_updates = sent.check_for_updates;
  if (changed("listingBrowser")) config.listing_browser = sent.listing_browser;
  if (changed("labCacheFinds")) config.lab_cache_finds = sent.lab_cache_finds;
  if (changed("cacherName")) config.cacher_name = sent.cacher_name;
  // One changed coordinate moves both, so the pair never mixes a latitude from the page with a
  // longitude from elsewhere.
  if (changed("homeLat") || changed("homeLon")) {
    config.home_lat = sent.home_lat;
    config.home_lon = sent.home_lon;
  }
  if (changed("gcProfileSyncDismissedName"))
    config.gc_profile_sync_dismissed_name = sent.gc_profile_sync_dismissed_name;
  if (changed("gcProfileSyncDismissedHome"))
    config.gc_profile_sync_dismissed_home = sent.gc_profile_sync_dismissed_home;
  if (changed("scrapeFavoritePoints")) config.scrape_favorite_points = sent.scrape_favorite_points;
  if (changed("scrapePersonalNote")) config.scrape_personal_note = sent.scrape_personal_note;
}

std::string lower_case_key(const std::string& name) {
  // The root locale keeps the key independent of the user's language; under Turkish rules "I"
  // would lower to a dotless letter and sort differently.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string new_preset_id() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  long long ms = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return "flt_" + std::to_string(ms);
}

SavedFilter read_preset(const Call& call) {
  JsonNode node = record::record_arg(call, "preset");
  std::string error;
  auto preset = read_saved_filter(node, &error);
  // The dereference below relies on invalid_args not returning when the preset was refused.
  if (!preset) invalid_args(call, "preset", error);
  return std::move(*preset);
}

// Runs `body` with the AppState record locked.
template <typename Body>
Answer with_record(Call& call, Body body) {
  // The body gets the record by reference, and its answer is built before the guard unlocks. A
  // body that throws releases the mutex as well.
  AppState& state = arg_state<AppState>(call, "AppState");
  std::lock_guard lock(state.mutex);
  return body(state.record);
}

std::string column_type_name(int type) {
  switch (type) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Text";
  }
}

Answer get_table_columns(const AppRecord& record) {
  sqlite3* db = active_connection(record);
  if (!db) return Json(nullptr);
  // The optional lets the statement outlive its try block, so that preparing and stepping can each
  // report their own message.
  std::optional<sqlite::Statement> statement;
  try {
    statement.emplace(db, "SELECT value FROM metadata WHERE key = 'table_columns'");
  } catch (const sqlite::DbError& e) {
    fail("Spalteneinstellungen konnten nicht gelesen werden: {}", e.what());
  }
  bool has_row = false;
  try {
    has_row = statement->step();
  } catch (const sqlite::DbError& e) {
    fail("Spalteneinstellungen konnten nicht geladen werden: {}", e.what());
  }
  if (!has_row) return Json(nullptr);
  int type = statement->column_type(0);
  // A stored number is refused, not converted: an integer yields "Invalid column type Integer at
  // index: 0, name: value".
  if (type != SQLITE_TEXT)
    fail("Spalteneinstellungen ungültig: {}",
         fmt::format("Invalid column type {} at index: 0, name: value", column_type_name(type)));
  return Json(statement->column_text(0));
}

Answer save_table_columns(const AppRecord& record, const std::string& config_json) {
  sqlite3* db = active_connection(record);
  // Unlike the reading side, which answers null, a missing database is an error here, since the
  // layout would have nowhere to go.
  if (!db) fail("Keine aktive Datenbank geöffnet.");
  try {
    sqlite::Statement statement(db,
                                "INSERT OR REPLACE INTO metadata (key, value) VALUES ('table_columns', ?1)");
    statement.bind(1, config_json);
    statement.run();
  } catch (const sqlite::DbError& e) {
    fail("Spalteneinstellungen konnten nicht gespeichert werden: {}", e.what());
  }
  return Json(nullptr);
}

}  // namespace

OrderedJson app_settings_from_config(const PersistedConfig& config) {
  OrderedJson out = OrderedJson::object();
  bool home = valid_home(config.home_lat, config.home_lon);
  out["language"] = config.language;
  out["theme"] = config.theme;
  out["checkForUpdates"] = config.check_for_updates;
  out["listingBrowser"] = config.listing_browser;
  out["labCacheFinds"] = config.lab_cache_finds;
  out["cacherName"] = config.cacher_name ? OrderedJson(*config.cacher_name) : OrderedJson(nullptr);
  out["homeLat"] = home ? OrderedJson(*config.home_lat) : OrderedJson(nullptr);
  out["homeLon"] = home ? OrderedJson(*config.home_lon) : OrderedJson(nullptr);
  out["gcProfileSyncDismissedName"] = config.gc_profile_sync_dismissed_name;
  out["gcProfileSyncDismissedHome"] = config.gc_profile_sync_dismissed_home;
  out["scrapeFavoritePoints"] = config.scrape_favorite_points;
  out["scrapePersonalNote"] = config.scrape_personal_note;
  return out;
}

void sort_saved_filters(std::vector<SavedFilter>& filters) {
  if (filters.size() < 2) return;
  std::vector<std::pair<std::string, SavedFilter>> keyed;
  keyed.reserve(filters.size());
  // The key is computed once per filter, not per comparison. std::move merely casts here; the
  // filter is moved inside emplace_back, after lower_case_key has read the name.
  for (auto& filter : filters) keyed.emplace_back(lower_case_key(filter.name), std::move(filter));
  // Equal keys keep their list order: "Zoo", "abc", "ABC" becomes "abc", "ABC", "Zoo".
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  filters.clear();
  for (auto& [key, filter] : keyed) filters.push_back(std::move(filter));
}

void register_settings_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_app_settings", Mode::Sync, [](Call& call) {
    return with_record(call, [](AppRecord& record) -> Answer {
      record.page_settings = app_settings_from_config(record.config);
      return *record.page_settings;
    });
  });

  // The answer is the settings as stored, with what another process saved under the keys this one left.
  dispatcher.add("save_app_settings", Mode::Sync, [](Call& call) {
    AppSettingsInput input = read_app_settings(call);
    return with_record(call, [&](AppRecord& record) -> Answer {
      PersistedConfig sent = record.config;
      store_app_settings(sent, input);
      // A save before any get_app_settings has no baseline, so the current config serves and
      // whatever differs from it counts as a change.
      const OrderedJson known = record.page_settings.value_or(app_settings_from_config(record.config));
      // Puts the config back when the write fails. page_settings is still the old baseline then,
      // so a repeated save finds the same changes.
      PersistedConfig before = record.config;
      apply_page_changes(record.config, sent, app_settings_from_config(sent), known);
      if (auto error = write_persisted_config(record)) {
        record.config = std::move(before);
        fail("Einstellungen konnten nicht gespeichert werden: {}", *error);
      }
      // Taken after the write, which may have put another process's values into record.config.
      record.page_settings = app_settings_from_config(record.config);
      return *record.page_settings;
    });
  });

  dispatcher.add("get_saved_filters", Mode::Sync, [](Call& call) {
    return with_record(call, [](AppRecord& record) -> Answer {
      return saved_filters_json(clone_saved_filters(record.config.saved_filters));
    });
  });

  dispatcher.add("save_filter_preset", Mode::Sync, [](Call& call) {
    SavedFilter preset = read_preset(call);
    return with_record(call, [&](AppRecord& record) -> Answer {
      std::string name(util::trim_unicode(preset.name));
      if (name.empty()) fail("Bitte einen Filternamen eingeben.");
      auto& list = record.config.saved_filters;
      // The first preset with the same id or, ignoring ASCII case, the same name is overwritten
      // and keeps its id: saving "Home" under a new id over "home" renames the old entry. Names
      // differing only in the case of a letter such as Ä stay separate.
      auto match = std::find_if(list.begin(), list.end(), [&](const SavedFilter& existing) {
        return existing.id == preset.id || util::iequals_ascii(existing.name, name);
      });
      if (match != list.end()) {
        match->name = name;
        match->filter = std::move(preset.filter);
      } else {
        std::string id = util::trim_unicode(preset.id).empty() ? new_preset_id() : preset.id;
        list.push_back({std::move(id), name, std::move(preset.filter)});
      }
      sort_saved_filters(list);
      save_persisted_config(record);
      // list refers to the config's own member, so it also shows presets that the save took over
      // from the file.
      return saved_filters_json(clone_saved_filters(list));
    });
  });

  dispatcher.add("delete_filter_preset", Mode::Sync, [](Call& call) {
    std::string id = arg_text(call, "id");
    return with_record(call, [&](AppRecord& record) -> Answer {
      // Ids compare exactly; an unknown one removes nothing, and the current list is still saved
      // and answered.
      std::erase_if(record.config.saved_filters, [&](const SavedFilter& filter) { return filter.id == id; });
      save_persisted_config(record);
      return saved_filters_json(clone_saved_filters(record.config.saved_filters));
    });
  });

  dispatcher.add("get_table_columns", Mode::Sync, [](Call& call) {
    return with_record(call, [](AppRecord& record) { return get_table_columns(record); });
  });

  dispatcher.add("save_table_columns", Mode::Sync, [](Call& call) {
    std::string config_json = arg_text(call, "configJson");
    return with_record(call, [&](AppRecord& record) { return save_table_columns(record, config_json); });
  });
}

}  // namespace trevanto::app
