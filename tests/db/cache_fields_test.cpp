/*
 * Pins the SQL texts and JSON forms built from the table of cache fields to literal copies, then
 * checks the table itself. The first tests compare the generated SELECT, copy, import and JSON
 * texts with the kOld constants, so a moved or renamed field shows up as a text difference.
 * KeysAndColumnsAreUnique checks how the places of one row in the table depend on each other.
 * TableCoversEveryColumnOfTheSchema creates the schema in an in-memory database, reads back the
 * real column names and holds them against the copied, selected and imported columns, which
 * catches a schema column that the table lacks.
 */
#include "db/cache_fields.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string_view>
#include <vector>

#include "db/cache_record.h"
#include "db/schema.h"
#include "db/transfer.h"
#include "import/import_writer.h"
#include "sqlite/sqlite.h"

namespace trevanto::db {
namespace {

// The texts and bytes written out by hand before the field table: the generated forms must not differ.
constexpr const char* kOldRowColumns =
    R"sql(c.id, c.gc_code, c.cache_id, c.name, c.cache_type, c.container, c.difficulty, c.terrain, c.favorite_points, c.lat, c.lon, c.placed_by, c.owner, c.owner_id, c.placed_date, c.country, c.state, c.available, c.archived, c.found, c.short_description, c.short_description_html, c.long_description, c.long_description_html, c.encoded_hints, c.url, c.gpx_desc, c.sym, c.imported_at, (SELECT COUNT(*) FROM waypoints w WHERE w.parent_gc_code = c.gc_code) AS wp_count, (SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = c.gc_code) AS log_count, (SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code) AS attr_count, c.user_data_1, c.user_data_2, c.user_data_3, c.user_data_4, c.has_corrected_coords, c.orig_lat, c.orig_lon, c.found_date, c.elevation, c.found_log_id, c.user_flag, c.personal_note)sql";
// Keeps the 44 positions of kOldRowColumns, so an index means the same field in both: lon has
// zero-based index 10 in each. The three long texts become NULL and the three counting subqueries
// become 0, so this SELECT neither reads the texts nor counts rows per cache, while the two html
// flags are still read.
constexpr const char* kOldListColumns =
    R"sql(c.id, c.gc_code, c.cache_id, c.name, c.cache_type, c.container, c.difficulty, c.terrain, c.favorite_points, c.lat, c.lon, c.placed_by, c.owner, c.owner_id, c.placed_date, c.country, c.state, c.available, c.archived, c.found, NULL AS short_description, c.short_description_html, NULL AS long_description, c.long_description_html, c.encoded_hints, c.url, NULL AS gpx_desc, c.sym, c.imported_at, 0 AS wp_count, 0 AS log_count, 0 AS attr_count, c.user_data_1, c.user_data_2, c.user_data_3, c.user_data_4, c.has_corrected_coords, c.orig_lat, c.orig_lon, c.found_date, c.elevation, c.found_log_id, c.user_flag, c.personal_note)sql";
// Leaves out the row id and the three counts, so 40 of the 44 values remain. The order is not that
// of the reading SELECT: has_corrected_coords, orig_lat and orig_lon directly follow lon. It lines
// up with the column list of kOldCopyUpsert, from gc_code for ?1 to personal_note for ?40.
constexpr const char* kOldCopySelect =
    R"sql(SELECT gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points, lat, lon, has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date, country, state, available, archived, found, found_date, short_description, short_description_html, long_description, long_description_html, encoded_hints, url, gpx_desc, sym, user_data_1, user_data_2, user_data_3, user_data_4, imported_at, elevation, found_log_id, user_flag, personal_note FROM caches WHERE gc_code = ?1)sql";
// On a conflict the copied row wins, and even its NULLs overwrite, for example in found_date. Only
// elevation and found_log_id go through COALESCE: copying a NULL elevation onto a row that holds
// 412.25 leaves 412.25 there. imported_at is taken from the source row as ?36, whereas the import
// below sets the current time.
constexpr const char* kOldCopyUpsert =
    R"sql(INSERT INTO caches (gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points, lat, lon, has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date, country, state, available, archived, found, found_date, short_description, short_description_html, long_description, long_description_html, encoded_hints, url, gpx_desc, sym, user_data_1, user_data_2, user_data_3, user_data_4, imported_at, elevation, found_log_id, user_flag, personal_note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, ?40) ON CONFLICT(gc_code) DO UPDATE SET cache_id = excluded.cache_id, name = excluded.name, cache_type = excluded.cache_type, container = excluded.container, difficulty = excluded.difficulty, terrain = excluded.terrain, favorite_points = excluded.favorite_points, lat = excluded.lat, lon = excluded.lon, has_corrected_coords = excluded.has_corrected_coords, orig_lat = excluded.orig_lat, orig_lon = excluded.orig_lon, placed_by = excluded.placed_by, owner = excluded.owner, owner_id = excluded.owner_id, placed_date = excluded.placed_date, country = excluded.country, state = excluded.state, available = excluded.available, archived = excluded.archived, found = excluded.found, found_date = excluded.found_date, short_description = excluded.short_description, short_description_html = excluded.short_description_html, long_description = excluded.long_description, long_description_html = excluded.long_description_html, encoded_hints = excluded.encoded_hints, url = excluded.url, gpx_desc = excluded.gpx_desc, sym = excluded.sym, user_data_1 = excluded.user_data_1, user_data_2 = excluded.user_data_2, user_data_3 = excluded.user_data_3, user_data_4 = excluded.user_data_4, imported_at = excluded.imported_at, elevation = COALESCE(excluded.elevation, caches.elevation), found_log_id = COALESCE(excluded.found_log_id, caches.found_log_id), user_flag = excluded.user_flag, personal_note = excluded.personal_note)sql";
// Merges an import into a row that may hold the user's own data. Corrected coordinates survive an
// import without a correction: a stored flag 1 with lat 47.1 stays when the import brings flag 0
// and lat 47.2. user_flag has to test ?38 itself, because the VALUES list has already turned a
// NULL into 0 and excluded.user_flag would clear the stored flag. A note of blanks becomes NULL
// through TRIM and NULLIF, so the stored note stays. The 40 columns need only 39 parameters, since
// datetime('now') fills the last.
constexpr const char* kOldImportUpsert = R"sql(
INSERT INTO caches (gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points, lat, lon,
  placed_by, owner, owner_id, placed_date, country, state, available, archived, found, short_description,
  short_description_html, long_description, long_description_html, encoded_hints, url, gpx_desc, sym,
  user_data_1, user_data_2, user_data_3, user_data_4, has_corrected_coords, orig_lat, orig_lon, found_date,
  elevation, found_log_id, user_flag, personal_note, imported_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23,
  ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, COALESCE(?38, 0), NULLIF(TRIM(?39), ''),
  datetime('now'))
ON CONFLICT(gc_code) DO UPDATE SET
  cache_id = excluded.cache_id,
  name = excluded.name,
  cache_type = excluded.cache_type,
  container = excluded.container,
  difficulty = excluded.difficulty,
  terrain = excluded.terrain,
  favorite_points = COALESCE(excluded.favorite_points, caches.favorite_points),
  lat = CASE WHEN caches.has_corrected_coords != 0 AND excluded.has_corrected_coords = 0 THEN caches.lat
             ELSE excluded.lat END,
  lon = CASE WHEN caches.has_corrected_coords != 0 AND excluded.has_corrected_coords = 0 THEN caches.lon
             ELSE excluded.lon END,
  has_corrected_coords = CASE WHEN excluded.has_corrected_coords != 0 THEN 1 ELSE caches.has_corrected_coords END,
  orig_lat = COALESCE(excluded.orig_lat, caches.orig_lat),
  orig_lon = COALESCE(excluded.orig_lon, caches.orig_lon),
  found_date = COALESCE(excluded.found_date, caches.found_date),
  found_log_id = COALESCE(excluded.found_log_id, caches.found_log_id),
  elevation = COALESCE(excluded.elevation, caches.elevation),
  placed_by = excluded.placed_by,
  owner = excluded.owner,
  owner_id = excluded.owner_id,
  placed_date = excluded.placed_date,
  country = excluded.country,
  state = excluded.state,
  available = excluded.available,
  archived = excluded.archived,
  found = excluded.found,
  short_description = excluded.short_description,
  short_description_html = excluded.short_description_html,
  long_description = excluded.long_description,
  long_description_html = excluded.long_description_html,
  encoded_hints = excluded.encoded_hints,
  url = excluded.url,
  gpx_desc = excluded.gpx_desc,
  sym = excluded.sym,
  user_data_1 = COALESCE(excluded.user_data_1, caches.user_data_1),
  user_data_2 = COALESCE(excluded.user_data_2, caches.user_data_2),
  user_data_3 = COALESCE(excluded.user_data_3, caches.user_data_3),
  user_data_4 = COALESCE(excluded.user_data_4, caches.user_data_4),
  user_flag = CASE WHEN ?38 IS NULL THEN caches.user_flag ELSE excluded.user_flag END,
  personal_note = COALESCE(NULLIF(TRIM(excluded.personal_note), ''), caches.personal_note),
  imported_at = datetime('now')
)sql";
// Key order is part of the expected text and differs from the SELECT: elevation follows lon here
// but comes near the end there. In this raw string the escapes for the quote and the line break
// are two characters each, as JSON writes them, while ä and ü stay unescaped. The floating-point
// terrain 2 is written without a decimal point.
constexpr const char* kOldFullJson =
    R"json({"id":7,"gcCode":"GC1\"x","cacheId":"123","name":"Name ä","cacheType":"Traditional Cache","container":"Small","difficulty":1.5,"terrain":2,"favoritePoints":12,"lat":47.123456,"lon":-8.5,"elevation":412.25,"hasCorrectedCoords":true,"origLat":47.1,"origLon":8.4,"placedBy":"Owner","owner":"Owner","ownerId":"42","placedDate":"2020-01-02","country":"Schweiz","state":"Zürich","available":false,"archived":true,"found":true,"foundDate":"2024-05-01","foundLogId":99,"shortDescription":"short","shortDescriptionHtml":true,"longDescription":"<p>long</p>","longDescriptionHtml":false,"encodedHints":"hint","url":"https://x/GC1","gpxDesc":"desc","sym":"Geocache","importedAt":"2024-06-01 10:00:00","waypointCount":2,"logCount":5,"attributeCount":3,"attributes":[{"attributeId":42,"inc":true},{"attributeId":1,"inc":false}],"userData1":"u1","userData2":null,"userData3":"u3","userData4":null,"userFlag":true,"personalNote":"note\n","recentLogs":[{"logType":"Found it","logDate":"2024-05-01","finder":"me"}],"lastFoundDate":"2024-05-01","lastLogDate":"2024-05-02","consecutiveDnfCount":1,"hasNeedsMaintenance":true})json";
// Shows which fields are optional: those give null, while gcCode, name, cacheType, container and
// importedAt give empty texts, and lat and lon give 0. available is the one flag that starts as
// true. Empty lists are written as [], not as null.
constexpr const char* kOldEmptyJson =
    R"json({"id":0,"gcCode":"","cacheId":null,"name":"","cacheType":"","container":"","difficulty":null,"terrain":null,"favoritePoints":null,"lat":0,"lon":0,"elevation":null,"hasCorrectedCoords":false,"origLat":null,"origLon":null,"placedBy":null,"owner":null,"ownerId":null,"placedDate":null,"country":null,"state":null,"available":true,"archived":false,"found":false,"foundDate":null,"foundLogId":null,"shortDescription":null,"shortDescriptionHtml":false,"longDescription":null,"longDescriptionHtml":false,"encodedHints":null,"url":null,"gpxDesc":null,"sym":null,"importedAt":"","waypointCount":0,"logCount":0,"attributeCount":0,"attributes":[],"userData1":null,"userData2":null,"userData3":null,"userData4":null,"userFlag":false,"personalNote":null,"recentLogs":[],"lastFoundDate":null,"lastLogDate":null,"consecutiveDnfCount":0,"hasNeedsMaintenance":false})json";

// Spaces, line breaks and order count too, even where SQLite would treat two texts alike. A wanted
// change to the field table therefore needs the matching constant changed with it.
TEST(CacheFields, StatementTextsAreTheOnesWrittenBefore) {
  EXPECT_EQ(cache_row_columns(), kOldRowColumns);
  EXPECT_EQ(cache_list_columns(), kOldListColumns);
  EXPECT_EQ(cache_copy_select_sql(), kOldCopySelect);
  EXPECT_EQ(cache_copy_upsert_sql(), kOldCopyUpsert);
  EXPECT_EQ(import::cache_upsert_sql(), kOldImportUpsert);
}

// Two records are needed: the filled one shows how values are written, the default one how absent
// values are written.
TEST(CacheFields, JsonFormIsTheOneWrittenBefore) {
  CacheRecord r;
  r.id = 7;
  r.gc_code = "GC1\"x";
  r.cache_id = "123";
  r.name = "Name ä";
  r.cache_type = "Traditional Cache";
  r.container = "Small";
  r.difficulty = 1.5;
  r.terrain = 2;
  r.favorite_points = 12;
  r.lat = 47.123456;
  r.lon = -8.5;
  r.elevation = 412.25;
  r.has_corrected_coords = true;
  r.orig_lat = 47.1;
  r.orig_lon = 8.4;
  r.placed_by = "Owner";
  r.owner = "Owner";
  r.owner_id = "42";
  r.placed_date = "2020-01-02";
  r.country = "Schweiz";
  r.state = "Zürich";
  r.available = false;
  r.archived = true;
  r.found = true;
  r.found_date = "2024-05-01";
  r.found_log_id = 99;
  r.short_description = "short";
  r.short_description_html = true;
  r.long_description = "<p>long</p>";
  r.long_description_html = false;
  r.encoded_hints = "hint";
  r.url = "https://x/GC1";
  r.gpx_desc = "desc";
  r.sym = "Geocache";
  r.imported_at = "2024-06-01 10:00:00";
  // The counts are members of their own and are not taken from the lists: attributeCount is
  // written as 3 although attributes holds two entries, and logCount as 5 beside a single recent
  // log.
  r.waypoint_count = 2;
  r.log_count = 5;
  r.attribute_count = 3;
  r.attributes = {{42, true}, {1, false}};
  // user_data_2 and user_data_4 stay unset, so nulls alternate with values and a shift by one
  // among the four keys would be seen.
  r.user_data_1 = "u1";
  r.user_data_3 = "u3";
  r.user_flag = true;
  r.personal_note = "note\n";
  r.recent_logs = {{"Found it", "2024-05-01", "me"}};
  r.last_found_date = "2024-05-01";
  r.last_log_date = "2024-05-02";
  r.consecutive_dnf_count = 1;
  r.has_needs_maintenance = true;
  // serialize_cache_detail appends to the string it is given, so the second record needs an empty
  // string of its own.
  std::string full;
  serialize_cache_detail(r, full);
  EXPECT_EQ(full, kOldFullJson);
  std::string empty;
  serialize_cache_detail(CacheRecord{}, empty);
  EXPECT_EQ(empty, kOldEmptyJson);
}

// Every JSON key and every column appears once; computed values have an expression, and only fields
// with a column are selected, copied or imported.
TEST(CacheFields, KeysAndColumnsAreUnique) {
  // insert() returns false in second for a value already in the set, so a repeated key or column
  // fails with its name in the message.
  std::set<std::string> keys, columns;
  for (const CacheField& field : cache_fields()) {
    EXPECT_TRUE(keys.insert(field.json).second) << field.json;
    // column may be null, and a std::string must not be built from a null pointer, hence the test
    // before the insert.
    if (field.column) {
      EXPECT_TRUE(columns.insert(field.column).second) << field.column;
    }
    // A place of -1 means that the field takes no part in that statement. Without a column there
    // is nothing to select or to copy.
    if (!field.column) {
      EXPECT_EQ(field.select, -1) << field.json;
      EXPECT_EQ(field.copy, -1) << field.json;
    }
    // An expression, such as the subquery that counts waypoints, can have a place in the SELECT
    // but has no stored column behind it, so no statement that writes to caches may list it.
    if (field.expression) {
      EXPECT_EQ(field.copy, -1) << field.json;
      EXPECT_EQ(field.import, -1) << field.json;
    }
    // An import writes the stored columns and updates all but the conflict key.
    EXPECT_EQ(field.import >= 0, field.copy >= 0) << field.json;
    // The order around && matters: std::string_view of a null pointer is undefined, and an import
    // place of -1 for a field without a column keeps the right side from being evaluated.
    EXPECT_EQ(field.update >= 0, field.import >= 0 && std::string_view(field.column) != "gc_code")
        << field.json;
  }
  // The 44 selected fields are 41 stored columns and 3 counting expressions. Without the
  // expressions and the row id, 40 are copied or imported, and without the conflict key gc_code 39
  // are updated. One more stored column raises all four numbers by one.
  EXPECT_EQ(cache_select_fields().size(), 44u);
  EXPECT_EQ(cache_copy_fields().size(), 40u);
  EXPECT_EQ(cache_import_fields().size(), 40u);
  EXPECT_EQ(cache_update_fields().size(), 39u);
}

}  // namespace
}  // namespace trevanto::db

namespace trevanto::db {
namespace {

// The columns between "INSERT INTO caches (" and the closing parenthesis, in their order.
std::vector<std::string> inserted_columns(std::string_view sql) {
  // Splits at every character that cannot belong to a name, so the result does not depend on the
  // line breaks and indentation inside the statement.
  std::vector<std::string> out;
  const std::string_view opening = "INSERT INTO caches (";
  auto begin = sql.find(opening);
  // A statement with another opening gives an empty list, which the caller rules out before it
  // uses the last element.
  if (begin == std::string_view::npos) return out;
  begin += opening.size();
  // Plain column names hold no parentheses, so the first closing one ends the list, well before
  // the nested calls in VALUES.
  const auto end = sql.find(')', begin);
  std::string name;
  for (char c : sql.substr(begin, end - begin)) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have for non-ASCII bytes.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      name.push_back(c);
    } else if (!name.empty()) {
      out.push_back(name);
      name.clear();
    }
  }
  // The closing parenthesis is not part of the range, so no separator follows the last name;
  // without this line imported_at would be lost.
  if (!name.empty()) out.push_back(name);
  return out;
}

// Relies on the rule tested above that a field with a copy place has a column, since a null column
// cannot become a std::string.
std::set<std::string> copied_columns() {
  std::set<std::string> out;
  for (const CacheField* field : cache_copy_fields()) out.insert(field->column);
  return out;
}

// A column added to the schema needs its row in the field table (and a place in the import's statement):
// every stored column of `caches` but the row id is copied, read and imported.
TEST(CacheFields, TableCoversEveryColumnOfTheSchema) {
  // SQLite keeps a database of this name in memory only, so the test sees just what init_schema
  // creates and leaves no file behind.
  sqlite::Connection connection = open_connection(":memory:");
  init_schema(connection.get());
  std::set<std::string> schema;
  // table_info answers one row per column, with the name at index 1. For an unknown table it
  // answers no rows instead of an error.
  sqlite::Statement columns(connection.get(), "PRAGMA table_info(caches)");
  while (columns.step()) schema.insert(columns.column_text(1));
  // erase returns how many names it removed, so this line drops the row id and also stops the test
  // if no columns were read.
  ASSERT_TRUE(schema.erase("id"));

  // Compared in both directions and name by name, so the message tells which column is missing and
  // on which side.
  const std::set<std::string> copied = copied_columns();
  for (const std::string& name : schema)
    EXPECT_TRUE(copied.contains(name))
        << "column caches." << name << " has no row with a copy place in src/db/cache_fields.cpp";
  for (const std::string& name : copied)
    EXPECT_TRUE(schema.contains(name))
        << "src/db/cache_fields.cpp copies caches." << name << ", which the schema does not have";

  // Expressions are skipped because the schema has no column for them, and id is erased because it
  // was taken out of schema as well.
  std::set<std::string> selected;
  for (const CacheField* field : cache_select_fields())
    if (!field->expression) selected.insert(field->column);
  selected.erase("id");
  EXPECT_EQ(selected, schema) << "the reading SELECT does not read every stored column";

  // Stays a vector because the order matters below; the set built from it only answers whether the
  // same columns are present.
  std::vector<std::string> inserted = inserted_columns(import::cache_upsert_sql());
  EXPECT_EQ(std::set<std::string>(inserted.begin(), inserted.end()), schema)
      << "the import's statement (src/import/import_writer.cpp) does not write every stored column";
  // The import binds its parameters in the order of the statement's columns; imported_at is the
  // statement's own.
  ASSERT_FALSE(inserted.empty());
  // imported_at has to stand last because it has no parameter. Once it is removed, index n belongs
  // to parameter n + 1: gc_code at 0 to ?1, personal_note at 38 to ?39.
  EXPECT_EQ(inserted.back(), "imported_at");
  inserted.pop_back();
  EXPECT_EQ(import::cache_upsert_parameters(), inserted)
      << "kCacheParameters in src/import/import_writer.cpp does not follow the statement's column list";
}

}  // namespace
}  // namespace trevanto::db
