/*
 * Holds one table row per cache field and derives from it the column lists that SQL statements are
 * built from. Each row carries four place numbers, one per list. ordered_by picks the rows with a
 * place in the wanted list, sorts them by it and aborts the process if the numbering has a gap or
 * a repeat. The four list functions build their result once, on first use, and hand out views of
 * it afterwards. cache_select_columns walks the select list to write the SQL text, so result
 * column i belongs to element i of cache_select_fields.
 */
#include "db/cache_fields.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace trevanto::db {

namespace {

using R = CacheRecord;
using M = ImportMerge;

// clang-format off
const CacheField kFields[] = {
    {"id",                   "id",                     &R::id,                      0, -1, -1, -1, M::Incoming},
    {"gcCode",               "gc_code",                &R::gc_code,                 1,  0,  0, -1, M::Incoming},
    {"cacheId",              "cache_id",               &R::cache_id,                2,  1,  1,  0, M::Incoming},
    {"name",                 "name",                   &R::name,                    3,  2,  2,  1, M::Incoming},
    {"cacheType",            "cache_type",             &R::cache_type,              4,  3,  3,  2, M::Incoming},
    {"container",            "container",              &R::container,               5,  4,  4,  3, M::Incoming},
    {"difficulty",           "difficulty",             &R::difficulty,              6,  5,  5,  4, M::Incoming},
    {"terrain",              "terrain",                &R::terrain,                 7,  6,  6,  5, M::Incoming},
    {"favoritePoints",       "favorite_points",        &R::favorite_points,         8,  7,  7,  6, M::KeepIfNull},
    {"lat",                  "lat",                    &R::lat,                     9,  8,  8,  7, M::KeepCorrected},
    {"lon",                  "lon",                    &R::lon,                    10,  9,  9,  8, M::KeepCorrected},
    {"elevation",            "elevation",              &R::elevation,              40, 36, 35, 14, M::KeepIfNull},
    {"hasCorrectedCoords",   "has_corrected_coords",   &R::has_corrected_coords,   36, 10, 31,  9, M::RaiseMark},
    {"origLat",              "orig_lat",               &R::orig_lat,               37, 11, 32, 10, M::KeepIfNull},
    {"origLon",              "orig_lon",               &R::orig_lon,               38, 12, 33, 11, M::KeepIfNull},
    {"placedBy",             "placed_by",              &R::placed_by,              11, 13, 10, 15, M::Incoming},
    {"owner",                "owner",                  &R::owner,                  12, 14, 11, 16, M::Incoming},
    {"ownerId",              "owner_id",               &R::owner_id,               13, 15, 12, 17, M::Incoming},
    {"placedDate",           "placed_date",            &R::placed_date,            14, 16, 13, 18, M::Incoming},
    {"country",              "country",                &R::country,                15, 17, 14, 19, M::Incoming},
    {"state",                "state",                  &R::state,                  16, 18, 15, 20, M::Incoming},
    {"available",            "available",              &R::available,              17, 19, 16, 21, M::Incoming},
    {"archived",             "archived",               &R::archived,               18, 20, 17, 22, M::Incoming},
    {"found",                "found",                  &R::found,                  19, 21, 18, 23, M::Incoming},
    {"foundDate",            "found_date",             &R::found_date,             39, 22, 34, 12, M::KeepIfNull},
    {"foundLogId",           "found_log_id",           &R::found_log_id,           41, 37, 36, 13, M::KeepIfNull},
    {"shortDescription",     "short_description",      &R::short_description,      20, 23, 19, 24, M::Incoming,
     nullptr, "NULL AS short_description"},
    {"shortDescriptionHtml", "short_description_html", &R::short_description_html, 21, 24, 20, 25, M::Incoming},
    {"longDescription",      "long_description",       &R::long_description,       22, 25, 21, 26, M::Incoming,
     nullptr, "NULL AS long_description"},
    {"longDescriptionHtml",  "long_description_html",  &R::long_description_html,  23, 26, 22, 27, M::Incoming},
    {"encodedHints",         "encoded_hints",          &R::encoded_hints,          24, 27, 23, 28, M::Incoming},
    {"url",                  "url",                    &R::url,                    25, 28, 24, 29, M::Incoming},
    {"gpxDesc",              "gpx_desc",               &R::gpx_desc,               26, 29, 25, 30, M::Incoming,
     nullptr, "NULL AS gpx_desc"},
    {"sym",                  "sym",                    &R::sym,                    27, 30, 26, 31, M::Incoming},
    {"importedAt",           "imported_at",            &R::imported_at,            28, 35, 39, 38, M::ImportTime},
    {"waypointCount",        "wp_count",               &R::waypoint_count,         29, -1, -1, -1, M::Incoming,
     "(SELECT COUNT(*) FROM waypoints w WHERE w.parent_gc_code = c.gc_code) AS wp_count", "0 AS wp_count"},
    {"logCount",             "log_count",              &R::log_count,              30, -1, -1, -1, M::Incoming,
     "(SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = c.gc_code) AS log_count", "0 AS log_count"},
    {"attributeCount",       "attr_count",             &R::attribute_count,        31, -1, -1, -1, M::Incoming,
     "(SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code) AS attr_count", "0 AS attr_count"},
    {"attributes",           nullptr,                  &R::attributes,             -1, -1, -1, -1, M::Incoming},
    {"userData1",            "user_data_1",            &R::user_data_1,            32, 31, 27, 32, M::KeepIfNull},
    {"userData2",            "user_data_2",            &R::user_data_2,            33, 32, 28, 33, M::KeepIfNull},
    {"userData3",            "user_data_3",            &R::user_data_3,            34, 33, 29, 34, M::KeepIfNull},
    {"userData4",            "user_data_4",            &R::user_data_4,            35, 34, 30, 35, M::KeepIfNull},
    {"userFlag",             "user_flag",              &R::user_flag,              42, 38, 37, 36, M::KeepIfAbsent},
    {"personalNote",         "personal_note",          &R::personal_note,          43, 39, 38, 37, M::KeepIfBlank},
    {"recentLogs",           nullptr,                  &R::recent_logs,            -1, -1, -1, -1, M::Incoming},
    {"lastFoundDate",        nullptr,                  &R::last_found_date,        -1, -1, -1, -1, M::Incoming},
    {"lastLogDate",          nullptr,                  &R::last_log_date,          -1, -1, -1, -1, M::Incoming},
    {"consecutiveDnfCount",  nullptr,                  &R::consecutive_dnf_count,  -1, -1, -1, -1, M::Incoming},
    {"hasNeedsMaintenance",  nullptr,                  &R::has_needs_maintenance,  -1, -1, -1, -1, M::Incoming},
};
// clang-format on

// The fields that have a place in `place`, ordered by it; the places must run 0, 1, 2, ... without gaps.
std::vector<const CacheField*> ordered_by(int CacheField::*place) {
  // The pointers lead into the static table, so they stay valid however often the vector moves its
  // storage. Rows with a negative place are left out.
  std::vector<const CacheField*> out;
  for (const CacheField& field : kFields)
    if (field.*place >= 0) out.push_back(&field);
  // The sort is not stable, which does not matter: two rows with the same place do not survive the
  // check below.
  std::sort(out.begin(), out.end(),
            [&](const CacheField* a, const CacheField* b) { return a->*place < b->*place; });
  // After sorting, element i must hold place i. Places 0, 1, 1 fail at index 2, and places 0, 2
  // fail at index 1. The check runs when a list is first asked for, not at compile time, so a
  // wrong number in a new row ends the program at that moment.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i]->*place != static_cast<int>(i)) std::abort();  // a fault of the table above
  return out;
}

}  // namespace

// Includes rows without a column and rows whose places are all -1, so a caller that builds SQL
// from this span has to filter them itself.
std::span<const CacheField> cache_fields() { return kFields; }

// Meaningful only for fields that are stored in a column: a list member such as attributes also
// ends up as Int.
SqlType sql_type(const CacheField& field) {
  // The lambda is compiled once for each member type the variant can hold. Accessing a member
  // through R& yields a reference type, so the reference is removed before the comparisons;
  // otherwise none of them would match.
  return std::visit(
      [](auto member) {
        using T = std::remove_reference_t<decltype(std::declval<R&>().*member)>;
        if constexpr (std::is_same_v<T, std::string>) return SqlType::Text;
        if constexpr (std::is_same_v<T, std::optional<std::string>>) return SqlType::OptText;
        if constexpr (std::is_same_v<T, double>) return SqlType::Real;
        if constexpr (std::is_same_v<T, std::optional<double>>) return SqlType::OptReal;
        if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return SqlType::OptInt;
        // Reached by plain 64-bit integers, unsigned counts and bools. A new member type added to
        // CacheMember lands here silently unless it gets its own line above.
        return SqlType::Int;  // integers, counts and marks
      },
      field.member);
}

std::span<const CacheField* const> cache_select_fields() {
  // A function-local static is initialized once even when several threads arrive together, and it
  // is not changed afterwards, so the returned span can be read concurrently and stays valid.
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::select);
  return fields;
}

std::span<const CacheField* const> cache_copy_fields() {
  // The row id and the computed counts have no place here; imported_at does, so it is copied like
  // an ordinary column.
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::copy);
  return fields;
}

std::span<const CacheField* const> cache_import_fields() {
  // imported_at takes no parameter and stands last, at 39, so it leaves no hole among the places
  // before it.
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::import);
  return fields;
}

std::span<const CacheField* const> cache_update_fields() {
  // gc_code is absent as the conflict key, which moves the following places down by one: cache_id
  // is 1 in the import list but 0 here. Later places differ by more than that, so the two lists
  // cannot share an index.
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::update);
  return fields;
}

// Both forms and both settings of counted give the same number of columns in the same order,
// because a value that is left out is replaced by NULL or 0 under its usual name. A row reader
// that goes by position therefore works with each of them.
std::string cache_select_columns(bool list_form, bool counted) {
  std::string out;
  for (const CacheField* field : cache_select_fields()) {
    if (!out.empty()) out += ", ";
    // The unsigned member type is what marks a count, so a new uint64_t field would also be
    // selected as 0 here. The order of the tests matters: wp_count has both a list form and an
    // expression, and testing the expression first would run its subquery for every listed cache.
    // With counted set, wp_count becomes the subquery in the single form and "0 AS wp_count" in
    // the list form, while a plain field such as name becomes "c.name".
    if (!counted && std::holds_alternative<std::uint64_t CacheRecord::*>(field->member))
      out += std::string("0 AS ") + field->column;
    else if (list_form && field->in_list)
      out += field->in_list;
    else if (field->expression)
      out += field->expression;
    else
      out += std::string("c.") + field->column;
  }
  return out;
}

}  // namespace trevanto::db
