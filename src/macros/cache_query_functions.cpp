// cache_count ... get_cache: whole caches as script maps, read through the run's connection.
#include <fmt/format.h>

#include <unordered_set>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// Column positions are a contract with cache_row_to_script_map, which reads by index: gc_code is
// 0, the three subquery counts are 28 to 30 and personal_note is 41. A column inserted in the
// middle shifts every later index, so a new one belongs at the end, together with a matching read
// there.
constexpr std::string_view kCacheQuery =
    "SELECT c.gc_code, c.name, c.cache_type, c.container, c.difficulty, c.terrain, c.favorite_points, "
    "c.lat, c.lon, c.has_corrected_coords, c.orig_lat, c.orig_lon, c.owner, c.placed_date, c.country, "
    "c.state, c.available, c.archived, c.found, c.found_date, c.short_description, c.long_description, "
    "c.encoded_hints, c.url, c.user_data_1, c.user_data_2, c.user_data_3, c.user_data_4, "
    "(SELECT COUNT(*) FROM waypoints w WHERE w.parent_gc_code = c.gc_code), "
    "(SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = c.gc_code), "
    "(SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code), "
    "c.elevation, c.placed_by, c.owner_id, c.cache_id, c.found_log_id, c.short_description_html, "
    "c.long_description_html, c.gpx_desc, c.sym, c.user_flag, c.personal_note FROM caches c";

// The query text ends in the alias "c", so a suffix has to begin with a space; otherwise its first
// word would run into the alias.
std::string query_with(std::string_view suffix) { return fmt::format("{}{}", kCacheQuery, suffix); }

// The list query: the descriptions stay in the database until a script reads them.
std::string list_query_with(std::string_view suffix) {
  std::string sql = query_with(suffix);
  // This text has to match a stretch of kCacheQuery letter for letter. If it did not, find would
  // return npos and replace would throw std::out_of_range.
  constexpr std::string_view kDescriptions = "c.short_description, c.long_description";
  // Two NULLs replace two columns, so the column count stays the same and the indexes from 22 on
  // still fit cache_row_to_script_map.
  sql.replace(sql.find(kDescriptions), kDescriptions.size(), "NULL, NULL");
  return sql;
}

// The deferred loader reads these by position, short as 0 and long as 1.
constexpr std::string_view kDescriptionQuery =
    "SELECT short_description, long_description FROM caches WHERE gc_code = ?1 LIMIT 1";

// Gives SQLite's storage class as a word for RowReader's error messages; SQLITE_NULL falls into
// the default branch.
const char* storage_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

// Reads the columns of one row by their way; the first refused column ends the row.
class RowReader {
 public:
  // The statement is borrowed. It has to stand on a row while columns are read, and the reader
  // neither steps, resets nor finalizes it.
  explicit RowReader(sqlite3_stmt* statement) : statement_(statement) {}

  // NULL gives nullopt, but any other storage class than TEXT is refused instead of converted, so
  // an integer 5 in a text column raises an error. The type is asked for first because
  // sqlite3_column_text may convert the value, after which the reported type is no longer defined.
  std::optional<std::string> optional_text(int column) {
    int type = sqlite3_column_type(statement_, column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) fail(column, "TEXT", type);
    const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length comes from SQLite, not from a terminator, so text with embedded NUL characters
    // keeps its full length. The bytes are copied because the column pointer dies with the next
    // step or reset.
    std::string text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    if (!util::is_valid_utf8(text)) fail(column, "UTF-8-Text", type);
    return text;
  }
  // For columns that must be present: NULL raises the same kind of error as a wrong type. Since
  // fail never returns, the dereference below it holds a value.
  std::string text(int column) {
    auto value = optional_text(column);
    if (!value) fail(column, "TEXT", SQLITE_NULL);
    return std::move(*value);
  }
  // Integers are accepted too, since a whole number may be stored as INTEGER: a stored 2 is read
  // as 2.0. Text and blobs are refused.
  std::optional<double> optional_real(int column) {
    int type = sqlite3_column_type(statement_, column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type == SQLITE_FLOAT) return sqlite3_column_double(statement_, column);
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(statement_, column));
    fail(column, "REAL", type);
  }
  double real(int column) {
    auto value = optional_real(column);
    if (!value) fail(column, "REAL", SQLITE_NULL);
    return *value;
  }
  // Stricter than optional_real: a REAL is refused even when it is whole, so 3.0 raises an error
  // and is not cut to 3.
  std::optional<std::int64_t> optional_integer(int column) {
    int type = sqlite3_column_type(statement_, column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) fail(column, "INTEGER", type);
    return sqlite3_column_int64(statement_, column);
  }
  std::int64_t integer(int column) {
    auto value = optional_integer(column);
    if (!value) fail(column, "INTEGER", SQLITE_NULL);
    return *value;
  }

 private:
  // The message carries the zero-based column index, as in "Spalte 7 (...): REAL erwartet, NULL
  // gefunden". [[noreturn]] lets the typed readers end on this call without a return value.
  [[noreturn]] void fail(int column, const char* expected, int found) {
    const char* name = sqlite3_column_name(statement_, column);
    throw sqlite::DbError(SQLITE_MISMATCH, fmt::format("Spalte {} ({}): {} erwartet, {} gefunden", column,
                                                       name ? name : "?", expected, storage_name(found)));
  }
  sqlite3_stmt* statement_;
};

}  // namespace

// One row of the cache query as the script's cache map; throws DbError for an unreadable column. Without
// `with_descriptions` the map has no short_description and long_description.
Map cache_row_to_script_map(sqlite3_stmt* statement, bool with_descriptions) {
  // All columns are read before the map is begun, so a refused column throws without leaving a
  // half-filled map. The description columns are read in either mode; the list query delivers NULL
  // for them.
  RowReader r(statement);
  std::string gc_code = r.text(0), name = r.text(1), cache_type = r.text(2), container = r.text(3);
  auto difficulty = r.optional_real(4), terrain = r.optional_real(5);
  auto favorite_points = r.optional_integer(6);
  double lat = r.real(7), lon = r.real(8);
  // Flags are required integers: any value but 0 counts as true, and NULL refuses the row.
  bool corrected = r.integer(9) != 0;
  auto orig_lat = r.optional_real(10), orig_lon = r.optional_real(11);
  auto owner = r.optional_text(12), placed_date = r.optional_text(13), country = r.optional_text(14),
       state = r.optional_text(15);
  bool available = r.integer(16) != 0, archived = r.integer(17) != 0, found = r.integer(18) != 0;
  auto found_date = r.optional_text(19), short_description = r.optional_text(20),
       long_description = r.optional_text(21), hints = r.optional_text(22), url = r.optional_text(23);
  auto user_data_1 = r.optional_text(24), user_data_2 = r.optional_text(25),
       user_data_3 = r.optional_text(26), user_data_4 = r.optional_text(27);
  std::int64_t waypoint_count = r.integer(28), log_count = r.integer(29), attribute_count = r.integer(30);
  auto elevation = r.optional_real(31);
  auto placed_by = r.optional_text(32), owner_id = r.optional_text(33), cache_id = r.optional_text(34);
  auto found_log_id = r.optional_integer(35);
  bool short_html = r.integer(36) != 0, long_html = r.integer(37) != 0;
  auto gpx_desc = r.optional_text(38), sym = r.optional_text(39);
  bool user_flag = r.integer(40) != 0;
  auto note = r.optional_text(41);

  // Turns NULL into an empty string and moves the text out of its optional, so each optional may
  // be passed here only once.
  auto text = [](std::optional<std::string>& value) -> Value {
    return value ? std::move(*value) : std::string();
  };
  Map map;
  map.emplace("gc_code", std::move(gc_code));
  map.emplace("name", std::move(name));
  map.emplace("cache_type", std::move(cache_type));
  map.emplace("container", std::move(container));
  // NULL becomes 0 for the two ratings and the favorite points, so a script can't tell an unset
  // value from a stored 0.
  map.emplace("difficulty", difficulty.value_or(0.0));
  map.emplace("terrain", terrain.value_or(0.0));
  map.emplace("favorite_points", favorite_points.value_or(0));
  map.emplace("lat", lat);
  map.emplace("lon", lon);
  map.emplace("has_corrected_coords", corrected);
  // Without stored originals the current position stands in: with lat 48.1 and orig_lat NULL the
  // script sees 48.1 in both entries.
  map.emplace("orig_lat", orig_lat.value_or(lat));
  map.emplace("orig_lon", orig_lon.value_or(lon));
  map.emplace("owner", text(owner));
  map.emplace("placed_by", text(placed_by));
  map.emplace("owner_id", text(owner_id));
  map.emplace("cache_id", text(cache_id));
  map.emplace("placed_date", text(placed_date));
  map.emplace("country", text(country));
  map.emplace("state", text(state));
  map.emplace("available", available);
  map.emplace("archived", archived);
  map.emplace("found", found);
  map.emplace("found_date", text(found_date));
  // Here NULL stays visible as unit, so a script can tell a missing id from a number.
  map.emplace("found_log_id", found_log_id ? Value(*found_log_id) : Value(Unit{}));
  // The key is left out and not set to an empty text, because in a list row the NULL only means
  // that the description was not fetched.
  if (with_descriptions) map.emplace("short_description", text(short_description));
  map.emplace("short_description_html", short_html);
  if (with_descriptions) map.emplace("long_description", text(long_description));
  map.emplace("long_description_html", long_html);
  map.emplace("encoded_hints", text(hints));
  map.emplace("url", text(url));
  map.emplace("gpx_desc", text(gpx_desc));
  map.emplace("sym", text(sym));
  map.emplace("user_data_1", text(user_data_1));
  map.emplace("user_data_2", text(user_data_2));
  map.emplace("user_data_3", text(user_data_3));
  map.emplace("user_data_4", text(user_data_4));
  map.emplace("waypoint_count", waypoint_count);
  map.emplace("log_count", log_count);
  map.emplace("attribute_count", attribute_count);
  // 0 metres is a real elevation, so a missing one is shown by this flag and by unit, not by a
  // number.
  map.emplace("has_elevation", elevation.has_value());
  map.emplace("elevation", elevation ? Value(*elevation) : Value(Unit{}));
  map.emplace("user_flag", user_flag);
  // Has to stand before the personal_note entry, which moves the text out of `note`. A note that
  // is_blank accepts gives false here, while personal_note still delivers its text unchanged.
  map.emplace("has_personal_note", note && !is_blank(*note));
  map.emplace("personal_note", text(note));
  return map;
}

namespace {

// Both descriptions of a cache, read when a script first reads one of them from a listed cache map. A
// cache gone meanwhile has empty ones.
std::shared_ptr<const DeferredFields> deferred_descriptions(const MacroContextPtr& context) {
  auto fields = std::make_shared<DeferredFields>();
  fields->row_key = "gc_code";
  // These names have to equal the keys that load puts into its map below.
  fields->names = {"short_description", "long_description"};
  // The context is captured as a shared pointer, so it lives as long as anything that still holds
  // these deferred fields.
  fields->load = [context](const Value& key) -> Map {
    Map map;
    with_db_errors([&] {
      // The statement belongs to context->statements and outlives this call, so every path below
      // has to reset it; an unfinished SELECT would keep its read open and refuse new bindings.
      auto& statement = context->statements.get(context->db(), kDescriptionQuery);
      statement.bind(1, key.as_string());
      std::optional<std::string> short_text, long_text;
      try {
        if (statement.step()) {
          RowReader r(statement.get());
          short_text = r.optional_text(0);
          long_text = r.optional_text(1);
        }
      } catch (...) {
        // Reset first, then rethrow, so the error still reaches with_db_errors around this block.
        statement.reset();
        throw;
      }
      statement.reset();
      // A NULL description and a row that no longer exists both end up as an empty string.
      map.emplace("short_description", short_text.value_or(""));
      map.emplace("long_description", long_text.value_or(""));
    });
    return map;
  };
  return fields;
}

// Every readable row of the cache query with `suffix`, its descriptions deferred; a failure while stepping
// ends the list.
Array load_caches(MacroContext& context, std::string_view suffix,
                  const std::unordered_set<std::string>* codes,
                  const std::shared_ptr<const DeferredFields>& descriptions) {
  sqlite3_stmt* raw = nullptr;
  std::string sql = list_query_with(suffix);
  // A failed prepare is reported to the script, unlike a failure while stepping. Finalizing a null
  // statement does nothing, so the error branch needs no check.
  if (sqlite3_prepare_v2(context.db(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    db_error_to_script_error(context.db());
  }
  // From here on the statement is finalized on every way out, including an exception other than
  // DbError that the loop doesn't catch.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  Array result;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    try {
      Map map = cache_row_to_script_map(raw, false);
      // The filter runs on the finished map, so even a short code list reads every row of the
      // query. `codes` has to hold upper-case entries: a row "gc1ab" is compared as "GC1AB". A
      // null pointer means no filter, whereas an empty set would let nothing through.
      if (codes && !codes->contains(util::ascii_upper(map.at("gc_code").as_string()))) continue;
      result.emplace_back(std::move(map), descriptions);
    } catch (const sqlite::DbError&) {
      // an unreadable row is left out
    }
  }
  return result;
}

// The result follows gc_code, not the order of `codes`, and duplicates or unknown codes add
// nothing: "GC2", "gc1", "GC1" give the stored GC1 and then GC2, once each. An empty list returns
// at once and spares the full read.
Array load_caches_by_codes(MacroContext& context, const std::vector<std::string>& codes,
                           const std::shared_ptr<const DeferredFields>& descriptions) {
  if (codes.empty()) return {};
  std::unordered_set<std::string> wanted;
  for (const auto& code : codes) wanted.insert(util::ascii_upper(code));
  return load_caches(context, " ORDER BY c.gc_code ASC", &wanted, descriptions);
}

// `report` decides about failures while binding, stepping or reading the row: true raises a script
// error, false gives nullopt, just like a cache not found. A statement that can't be obtained
// raises an error in both cases.
std::optional<Map> lookup_cache(MacroContext& context, std::string_view sql, std::string_view code,
                                bool report) {
  sqlite::Statement* statement = nullptr;
  try {
    statement = &context.statements.get(context.db(), sql);
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  try {
    statement->bind(1, code);
    std::optional<Map> map;
    if (statement->step()) map = cache_row_to_script_map(statement->get(), true);
    statement->reset();
    return map;
  } catch (const sqlite::DbError& error) {
    // sqlite3_reset returns the failed step's code once more; it is ignored because `error`
    // already holds the failure.
    sqlite3_reset(statement->get());
    if (report) db_error_to_script_error(error);
    return std::nullopt;
  }
}

// Tries the spelling as given, then upper case, then a comparison that ignores case on both sides.
// For " gc1ab " a stored "GC1AB" is found by the second query and a stored "Gc1Ab" only by the
// third, which has to compute UPPER for the rows it visits. Only the last query reports database
// failures; the first two just pass on to the next.
Value get_cache(MacroContext& context, std::string_view code) {
  std::string trimmed = trim_text(code);
  if (trimmed.empty()) return Unit{};
  const std::string exact = query_with(" WHERE c.gc_code = ?1 LIMIT 1");
  if (auto map = lookup_cache(context, exact, trimmed, false)) return std::move(*map);
  std::string upper = util::ascii_upper(trimmed);
  if (upper != trimmed)
    if (auto map = lookup_cache(context, exact, upper, false)) return std::move(*map);
  if (auto map =
          lookup_cache(context, query_with(" WHERE UPPER(c.gc_code) = UPPER(?1) LIMIT 1"), trimmed, true))
    return std::move(*map);
  return Unit{};
}

// A failure counts as 0, so a script can't tell it from an empty table.
std::int64_t cache_count(MacroContext& context) {
  try {
    sqlite::Statement statement(context.db(), "SELECT COUNT(*) FROM caches");
    if (!statement.step() || statement.column_type(0) != SQLITE_INTEGER) return 0;
    return statement.column_int64(0);
  } catch (const sqlite::DbError&) {
    return 0;
  }
}

}  // namespace

// Each function holds its own shared pointer to the context, and all list functions share one
// deferred_descriptions object.
void register_cache_query_functions(Engine& engine, const RunCaptures& run) {
  auto context = run.context;
  auto descriptions = deferred_descriptions(context);
  engine.register_function("cache_count", {}, [context](Args) -> Value { return cache_count(*context); });
  // Counts the codes in the run's list without asking the database, so it can exceed the length of
  // filtered_caches when a code has no readable row. The same holds for selected_count.
  engine.register_function("filtered_count", {}, [context](Args) -> Value {
    return static_cast<std::int64_t>(context->filtered_codes.size());
  });
  engine.register_function("selected_count", {}, [context](Args) -> Value {
    return static_cast<std::int64_t>(context->selected_codes.size());
  });
  engine.register_function("caches", {}, [context, descriptions](Args) -> Value {
    return load_caches(*context, " ORDER BY c.gc_code ASC", nullptr, descriptions);
  });
  engine.register_function("filtered_caches", {}, [context, descriptions](Args) -> Value {
    return load_caches_by_codes(*context, context->filtered_codes, descriptions);
  });
  engine.register_function("selected_caches", {}, [context, descriptions](Args) -> Value {
    return load_caches_by_codes(*context, context->selected_codes, descriptions);
  });
  engine.register_function("flagged_caches", {}, [context, descriptions](Args) -> Value {
    return load_caches(*context, " WHERE c.user_flag != 0 ORDER BY c.gc_code ASC", nullptr, descriptions);
  });
  // COALESCE lets a NULL note count as empty. SQLite's TRIM strips only spaces here, so a note
  // made of a line break is still listed.
  engine.register_function("caches_with_note", {}, [context, descriptions](Args) -> Value {
    return load_caches(*context, " WHERE TRIM(COALESCE(c.personal_note, '')) != '' ORDER BY c.gc_code ASC",
                       nullptr, descriptions);
  });
  engine.register_function("get_cache", {ParamType::String},
                           [context](Args a) -> Value { return get_cache(*context, a[0].as_string()); });
}

}  // namespace trevanto::macros
