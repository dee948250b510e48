#include "db/cache_fields.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace trevanto::db {

namespace {

using R = CacheRecord;

// clang-format off
const CacheField kFields[] = {
    {"id",                   "id",                     &R::id,                      0, -1},
    {"gcCode",               "gc_code",                &R::gc_code,                 1,  0},
    {"cacheId",              "cache_id",               &R::cache_id,                2,  1},
    {"name",                 "name",                   &R::name,                    3,  2},
    {"cacheType",            "cache_type",             &R::cache_type,              4,  3},
    {"container",            "container",              &R::container,               5,  4},
    {"difficulty",           "difficulty",             &R::difficulty,              6,  5},
    {"terrain",              "terrain",                &R::terrain,                 7,  6},
    {"favoritePoints",       "favorite_points",        &R::favorite_points,         8,  7},
    {"lat",                  "lat",                    &R::lat,                     9,  8},
    {"lon",                  "lon",                    &R::lon,                    10,  9},
    {"elevation",            "elevation",              &R::elevation,              40, 36},
    {"hasCorrectedCoords",   "has_corrected_coords",   &R::has_corrected_coords,   36, 10},
    {"origLat",              "orig_lat",               &R::orig_lat,               37, 11},
    {"origLon",              "orig_lon",               &R::orig_lon,               38, 12},
    {"placedBy",             "placed_by",              &R::placed_by,              11, 13},
    {"owner",                "owner",                  &R::owner,                  12, 14},
    {"ownerId",              "owner_id",               &R::owner_id,               13, 15},
    {"placedDate",           "placed_date",            &R::placed_date,            14, 16},
    {"country",              "country",                &R::country,                15, 17},
    {"state",                "state",                  &R::state,                  16, 18},
    {"available",            "available",              &R::available,              17, 19},
    {"archived",             "archived",               &R::archived,               18, 20},
    {"found",                "found",                  &R::found,                  19, 21},
    {"foundDate",            "found_date",             &R::found_date,             39, 22},
    {"foundLogId",           "found_log_id",           &R::found_log_id,           41, 37},
    {"shortDescription",     "short_description",      &R::short_description,      20, 23,
     nullptr, "NULL AS short_description"},
    {"shortDescriptionHtml", "short_description_html", &R::short_description_html, 21, 24},
    {"longDescription",      "long_description",       &R::long_description,       22, 25,
     nullptr, "NULL AS long_description"},
    {"longDescriptionHtml",  "long_description_html",  &R::long_description_html,  23, 26},
    {"encodedHints",         "encoded_hints",          &R::encoded_hints,          24, 27},
    {"url",                  "url",                    &R::url,                    25, 28},
    {"gpxDesc",              "gpx_desc",               &R::gpx_desc,               26, 29,
     nullptr, "NULL AS gpx_desc"},
    {"sym",                  "sym",                    &R::sym,                    27, 30},
    {"importedAt",           "imported_at",            &R::imported_at,            28, 35},
    {"waypointCount",        "wp_count",               &R::waypoint_count,         29, -1,
     "(SELECT COUNT(*) FROM waypoints w WHERE w.parent_gc_code = c.gc_code) AS wp_count", "0 AS wp_count"},
    {"logCount",             "log_count",              &R::log_count,              30, -1,
     "(SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = c.gc_code) AS log_count", "0 AS log_count"},
    {"attributeCount",       "attr_count",             &R::attribute_count,        31, -1,
     "(SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code) AS attr_count", "0 AS attr_count"},
    {"attributes",           nullptr,                  &R::attributes,             -1, -1},
    {"userData1",            "user_data_1",            &R::user_data_1,            32, 31},
    {"userData2",            "user_data_2",            &R::user_data_2,            33, 32},
    {"userData3",            "user_data_3",            &R::user_data_3,            34, 33},
    {"userData4",            "user_data_4",            &R::user_data_4,            35, 34},
    {"userFlag",             "user_flag",              &R::user_flag,              42, 38},
    {"personalNote",         "personal_note",          &R::personal_note,          43, 39},
    {"recentLogs",           nullptr,                  &R::recent_logs,            -1, -1},
    {"lastFoundDate",        nullptr,                  &R::last_found_date,        -1, -1},
    {"lastLogDate",          nullptr,                  &R::last_log_date,          -1, -1},
    {"consecutiveDnfCount",  nullptr,                  &R::consecutive_dnf_count,  -1, -1},
    {"hasNeedsMaintenance",  nullptr,                  &R::has_needs_maintenance,  -1, -1},
};
// clang-format on

// The fields that have a place in `place`, ordered by it; the places must run 0, 1, 2, ... without gaps.
std::vector<const CacheField*> ordered_by(int CacheField::*place) {
  std::vector<const CacheField*> out;
  for (const CacheField& field : kFields)
    if (field.*place >= 0) out.push_back(&field);
  std::sort(out.begin(), out.end(),
            [&](const CacheField* a, const CacheField* b) { return a->*place < b->*place; });
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i]->*place != static_cast<int>(i)) std::abort();  // a fault of the table above
  return out;
}

}  // namespace

std::span<const CacheField> cache_fields() { return kFields; }

SqlType sql_type(const CacheField& field) {
  return std::visit(
      [](auto member) {
        using T = std::remove_reference_t<decltype(std::declval<R&>().*member)>;
        if constexpr (std::is_same_v<T, std::string>) return SqlType::Text;
        if constexpr (std::is_same_v<T, std::optional<std::string>>) return SqlType::OptText;
        if constexpr (std::is_same_v<T, double>) return SqlType::Real;
        if constexpr (std::is_same_v<T, std::optional<double>>) return SqlType::OptReal;
        if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return SqlType::OptInt;
        return SqlType::Int;  // integers, counts and marks
      },
      field.member);
}

std::span<const CacheField* const> cache_select_fields() {
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::select);
  return fields;
}

std::span<const CacheField* const> cache_copy_fields() {
  static const std::vector<const CacheField*> fields = ordered_by(&CacheField::copy);
  return fields;
}

std::string cache_select_columns(bool list_form, bool counted) {
  std::string out;
  for (const CacheField* field : cache_select_fields()) {
    if (!out.empty()) out += ", ";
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
