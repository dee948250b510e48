// The one description of a cache record's fields: column, JSON key and member of CacheRecord, with each
// field's place in the reading SELECT, in the transfer's copy and in the import's upsert, and how an
// import merges it. The reading statement, the row reading, the JSON form, the transfer's column list and
// the import's statement are generated from it; a new column is one more row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "db/cache_record.h"

namespace trevanto::db {

// The member a field reads into and writes from; its type gives the column's SQL type and JSON form.
using CacheMember =
    std::variant<std::int64_t CacheRecord::*, std::uint64_t CacheRecord::*, bool CacheRecord::*,
                 double CacheRecord::*, std::string CacheRecord::*, std::optional<std::string> CacheRecord::*,
                 std::optional<double> CacheRecord::*, std::optional<std::int64_t> CacheRecord::*,
                 std::vector<CacheAttributeSummary> CacheRecord::*, std::vector<RecentLog> CacheRecord::*>;

// How a stored value reads and binds.
enum class SqlType { Text, OptText, Real, OptReal, Int, OptInt };

// How an import merges the incoming value of a column with the stored one when the cache exists.
enum class ImportMerge {
  Incoming,       // the incoming value
  KeepIfNull,     // the stored value when the incoming is NULL
  KeepIfBlank,    // the stored value when the incoming is NULL or blank; a blank one is written as NULL
  KeepIfAbsent,   // a mark: the stored one when none comes (NULL), 0 for a new cache
  KeepCorrected,  // a coordinate: the stored one when it is corrected and the incoming is not
  RaiseMark,      // a mark an import sets but never clears
  ImportTime,     // the time of the import; the column takes no parameter
};

struct CacheField {
  const char* json;    // the key of the JSON form
  const char* column;  // the column of `caches`, or the result name of a computed value; null: none
  CacheMember member;  // read into, written from
  int select = -1;     // the place among the reading SELECT's result columns; -1: not selected
  int copy = -1;       // the place among the columns a transfer copies; -1: not copied
  int import = -1;     // the place in the import's column list; -1: not imported
  int update = -1;     // the place in the import's SET list; -1: kept (the conflict key)
  ImportMerge merge = ImportMerge::Incoming;
  const char* expression = nullptr;  // the selected expression when it is not "c.<column>"
  const char* in_list = nullptr;     // the list form's expression when it is not the same as the single's
};

// In the order of the JSON form.
std::span<const CacheField> cache_fields();

// The SQL type of a stored field (from its member's type).
SqlType sql_type(const CacheField& field);

// The fields in the order of the reading SELECT, of a transfer's copy, of the import's column list and
// of the import's SET list.
std::span<const CacheField* const> cache_select_fields();
std::span<const CacheField* const> cache_copy_fields();
std::span<const CacheField* const> cache_import_fields();
std::span<const CacheField* const> cache_update_fields();

// The result columns of the reading SELECT, selected "FROM caches c": the single-cache form counts
// waypoints, logs and attributes; the list form selects NULL for the descriptions and 0 for the counts.
// Without `counted`, the counts are selected as 0 in either form.
std::string cache_select_columns(bool list_form, bool counted = true);

}  // namespace trevanto::db
