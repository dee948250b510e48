#include "sites/pq/pq_housekeeping.h"

#include <fmt/format.h>

#include "db/cache_editing.h"
#include "db/transfer.h"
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

// A larger page cache while many rows change in one transaction, so that it does not spill into the WAL
// before the commit; the connection's size is restored after.
class LargerPageCache {
 public:
  explicit LargerPageCache(sqlite3* db) : db_(db) {
    try {
      sqlite::Statement query(db, "PRAGMA cache_size");
      if (!query.step()) return;
      previous_ = query.column_int64(0);
      sqlite::execute_script(db, "PRAGMA cache_size = -262144");
      changed_ = true;
    } catch (const sqlite::DbError&) {
      changed_ = false;
    }
  }
  LargerPageCache(const LargerPageCache&) = delete;
  LargerPageCache& operator=(const LargerPageCache&) = delete;
  ~LargerPageCache() {
    if (!changed_) return;
    try {
      sqlite::execute_script(db_, fmt::format("PRAGMA cache_size = {}", previous_).c_str());
    } catch (const sqlite::DbError&) {
      // The larger cache stays; nothing else depends on it.
    }
  }

 private:
  sqlite3* db_;
  std::int64_t previous_ = 0;
  bool changed_ = false;
};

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

  std::optional<sqlite::Transaction> transaction;
  try {
    transaction.emplace(db, "BEGIN DEFERRED");
  } catch (const sqlite::DbError& error) {
    fail("Housekeeping-Transaktion fehlgeschlagen: {}", error.what());
  }
  // A failing update throws the database's message; the transaction rolls back on the way out. A row that
  // is both archived and marked is written once (its record, descriptions included, is rewritten by every
  // update).
  try {
    LargerPageCache cache(db);
    sqlite::Statement archive_update, mark_update, both_update;
    const std::string_view column = mark_column(settings.mark_user_field);
    if (archive)
      archive_update = sqlite::Statement(db, "UPDATE caches SET archived = 1, available = 0 WHERE id = ?1");
    if (mark)
      mark_update = sqlite::Statement(db, fmt::format("UPDATE caches SET {} = ?1 WHERE id = ?2", column));
    if (archive && mark)
      both_update = sqlite::Statement(
          db, fmt::format("UPDATE caches SET archived = 1, available = 0, {} = ?1 WHERE id = ?2", column));
    for (const auto& row : missing) {
      const bool archive_row = archive && !row.archived;
      sqlite::Statement& update = archive_row && mark ? both_update
                                  : archive_row       ? archive_update
                                                      : mark_update;
      if (!archive_row && !mark) continue;
      update.reset();
      if (archive_row && !mark) {
        update.bind(1, row.id);
      } else {
        update.bind(1, mark_text);
        update.bind(2, row.id);
      }
      update.run();
      if (archive_row) ++result.archived;
      if (mark) ++result.marked;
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
