#include "sites/pq/pq_housekeeping.h"

#include <fmt/format.h>

#include "db/cache_editing.h"
#include "db/transfer.h"
#include "sqlite/background_checkpoint.h"
#include "sqlite/cache_size.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::sites {

namespace {

constexpr std::string_view kFoundQuery =
    "SELECT gc_code, owner, placed_by FROM caches WHERE found != 0 ORDER BY gc_code ASC";
constexpr std::string_view kMissingQuery =
    "SELECT id, gc_code, archived, owner, placed_by FROM caches WHERE cache_type != ?1";

sqlite3* require_connection(app::AppRecord& record) {
  sqlite3* db = app::active_connection(record);
  if (!db) throw Error(std::string(kNoActiveDatabaseLong));
  return db;
}

bool own_by_rule(const std::optional<std::string>& owner, const std::optional<std::string>& placed_by,
                 const std::optional<std::string>& own_name) {
  return own_name && is_own_cache(owner, placed_by, *own_name);
}

// The codes of the found caches in code order, own ones left out.
std::vector<std::string> found_codes(sqlite3* db, const std::optional<std::string>& own_name) {
  std::vector<std::string> codes;
  try {
    sqlite::Statement query(db, kFoundQuery);
    while (query.step()) {
      if (query.column_type(0) != SQLITE_TEXT) continue;
      if (own_by_rule(query.column_text_opt(1), query.column_text_opt(2), own_name)) continue;
      codes.push_back(query.column_text(0));
    }
  } catch (const sqlite::DbError& error) {
    fail("Abfrage gefundener Caches fehlgeschlagen: {}", error.what());
  }
  return codes;
}

struct MissingRow {
  std::int64_t id = 0;
  bool archived = false;
};

}  // namespace

std::vector<std::string> split_filter_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",;", start);
    if (end == std::string_view::npos) end = text.size();
    std::string term = util::unicode_lower(util::trim_unicode(text.substr(start, end - start)));
    if (!term.empty()) terms.push_back(std::move(term));
    start = end + 1;
  }
  return terms;
}

bool pq_link_matches_filter(std::string_view name, const std::vector<std::string>& include,
                            const std::vector<std::string>& exclude) {
  const std::string test = util::unicode_lower(util::trim_unicode(name));
  if (!include.empty()) {
    if (test.empty()) return false;
    bool any = false;
    for (const auto& term : include) any = any || test.find(term) != std::string::npos;
    if (!any) return false;
  }
  for (const auto& term : exclude)
    if (test.find(term) != std::string::npos) return false;
  return true;
}

std::vector<PqLink> filter_pq_links(const std::vector<PqLink>& links,
                                    const PqHousekeepingSettings& settings) {
  const auto include = split_filter_terms(settings.name_include);
  const auto exclude = split_filter_terms(settings.name_exclude);
  std::vector<PqLink> passed;
  for (const auto& link : links) {
    if (!pq_link_matches_filter(link.name, include, exclude)) continue;
    PqLink kept = link;
    if (util::trim_unicode(kept.name).empty()) kept.name = fmt::format("PQ #{}", passed.size() + 1);
    passed.push_back(std::move(kept));
  }
  return passed;
}

std::optional<std::string> own_name_of(const std::optional<std::string>& cacher_name) {
  if (!cacher_name) return std::nullopt;
  std::string own = util::unicode_lower(util::trim_unicode(*cacher_name));
  if (own.empty()) return std::nullopt;
  return own;
}

bool is_own_cache(const std::optional<std::string>& owner, const std::optional<std::string>& placed_by,
                  std::string_view own_name) {
  if (own_name.empty()) return false;
  auto same = [&](const std::optional<std::string>& value) {
    return value && util::unicode_lower(util::trim_unicode(*value)) == own_name;
  };
  return same(owner) || same(placed_by);
}

std::string normalized_gc_code(std::string_view code) { return util::ascii_upper(util::trim_unicode(code)); }

std::string_view mark_column(std::uint8_t mark_user_field) {
  switch (mark_user_field) {
    case 2:
      return "user_data_2";
    case 3:
      return "user_data_3";
    case 4:
      return "user_data_4";
    default:
      return "user_data_1";
  }
}

std::uint64_t delete_found_caches(app::AppRecord& record, const std::optional<std::string>& own_name) {
  sqlite3* db = require_connection(record);
  const auto codes = found_codes(db, own_name);
  if (codes.empty()) return 0;
  return db::delete_caches_by_code(record, codes);
}

MovedFoundCaches move_found_caches(app::AppRecord& record, std::string_view target_path,
                                   const std::optional<std::string>& own_name) {
  sqlite3* db = require_connection(record);
  const std::string target(util::trim_unicode(target_path));
  if (target.empty()) return {};
  auto codes = found_codes(db, own_name);
  if (codes.empty()) return {};
  db::TransferCachesRequest request;
  request.mode = "move";
  request.gc_codes = std::move(codes);
  request.target_db_path = target;
  request.conflict_policy = "overwrite";
  const db::TransferCachesResult result = db::transfer_caches_without_progress(record, request);
  return {result.deleted_from_source, result.target_name};
}

MissingCachesResult archive_or_mark_missing(app::AppRecord& record,
                                            const std::unordered_set<std::string>& imported_codes,
                                            const PqHousekeepingSettings& settings,
                                            const std::optional<std::string>& own_name) {
  sqlite3* db = require_connection(record);
  const bool archive = settings.archive_missing;
  const std::string mark_text(util::trim_unicode(settings.mark_value));
  const bool mark = settings.mark_missing && !mark_text.empty();

  std::vector<MissingRow> missing;
  try {
    sqlite::Statement query(db, kMissingQuery);
    query.bind(1, "Adventure Lab");
    while (query.step()) {
      if (query.column_type(0) != SQLITE_INTEGER || query.column_type(1) != SQLITE_TEXT) continue;
      if (own_by_rule(query.column_text_opt(3), query.column_text_opt(4), own_name)) continue;
      if (imported_codes.contains(normalized_gc_code(query.column_text(1)))) continue;
      missing.push_back({query.column_int64(0), query.column_int64(2) != 0});
    }
  } catch (const sqlite::DbError& error) {
    fail("Housekeeping-Abfrage fehlgeschlagen: {}", error.what());
  }

  MissingCachesResult result;
  result.missing = missing.size();
  if (missing.empty() || (!archive && !mark)) return result;

  // One statement per kind of row, over the ids as a JSON array; only the columns that change are named,
  // and a mark is left out where the column holds it already.
  std::string to_archive = "[", already_archived = "[";
  for (const auto& row : missing) {
    std::string& list = archive && !row.archived ? to_archive : already_archived;
    if (list.size() > 1) list.push_back(',');
    list += std::to_string(row.id);
    if (archive && !row.archived) ++result.archived;
  }
  to_archive.push_back(']');
  already_archived.push_back(']');
  if (mark) result.marked = missing.size();

  std::optional<sqlite::Transaction> transaction;
  try {
    transaction.emplace(db, "BEGIN DEFERRED");
  } catch (const sqlite::DbError& error) {
    fail("Housekeeping-Transaktion fehlgeschlagen: {}", error.what());
  }
  // A failing update throws the database's message; the transaction rolls back on the way out. The
  // rewritten pages are checkpointed in the background after the commit.
  const sqlite::DeferredAutoCheckpoint checkpoint(db, record.checkpoints);
  try {
    const sqlite::ScopedCacheSize cache(db);
    const std::string_view column = mark_column(settings.mark_user_field);
    constexpr std::string_view kIds = "id IN (SELECT value FROM json_each(?1))";
    if (archive && result.archived > 0) {
      sqlite::Statement update(
          db,
          mark ? fmt::format("UPDATE caches SET archived = 1, available = 0, {} = ?2 WHERE {}", column, kIds)
               : fmt::format("UPDATE caches SET archived = 1, available = 0 WHERE {}", kIds));
      update.bind(1, to_archive);
      if (mark) update.bind(2, mark_text);
      update.run();
    }
    if (mark && already_archived.size() > 2) {
      sqlite::Statement update(
          db, fmt::format("UPDATE caches SET {0} = ?2 WHERE {1} AND {0} IS NOT ?2", column, kIds));
      update.bind(1, already_archived).bind(2, mark_text);
      update.run();
    }
  } catch (const sqlite::DbError& error) {
    throw Error(error.what());
  }
  try {
    transaction->commit();
  } catch (const sqlite::DbError& error) {
    fail("Housekeeping-Transaktion konnte nicht gespeichert werden: {}", error.what());
  }
  return result;
}

}  // namespace trevanto::sites
