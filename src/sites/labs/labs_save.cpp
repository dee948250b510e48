/*
 * Stores found stages as cache rows inside one transaction. save_found_labs first loads the stored
 * Adventure Lab rows and the LAB codes in use, then goes through the entries: one that matches a
 * stored row by name and day is skipped, another is inserted under a fresh code. An error that
 * leaves the function before the commit rolls the inserts back. The total is counted after the
 * commit, so it includes the new rows.
 */
#include "sites/labs/labs_save.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::sites::labs {

namespace {

// Marks the row as found even when the entry has no date.
constexpr const char* kInsertLab = R"(INSERT INTO caches (
    gc_code, name, cache_type, container,
    lat, lon, available, archived, found, found_date,
    imported_at
) VALUES (
    ?1, ?2, ?3, '',
    0.0, 0.0, 1, 0, 1, ?4,
    datetime('now')
))";

constexpr const char* kUpdateFoundDate = "UPDATE caches SET found_date = ?1 WHERE gc_code = ?2";

// The standard library has no hash for std::pair. The factor 31 makes the order of the two texts
// matter.
struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& key) const {
    return std::hash<std::string>()(key.first) * 31 + std::hash<std::string>()(key.second);
  }
};

using LabKey = std::pair<std::string, std::string>;  // (lower-cased name, found day)

// The found day of a date text: its first 10 characters, or the whole text when it is shorter.
std::string found_day(std::string_view date) {
  // Lets a bare day and a full time stamp meet: "2024-03-12" and "2024-03-12T23:50:00Z" both give
  // "2024-03-12".
  return std::string(date.substr(0, util::utf8_prefix_bytes(date, 10)));
}

LabKey lab_key(std::string_view trimmed_name, std::string_view date) {
  return {util::unicode_lower(trimmed_name), found_day(date)};
}

// The number after "LAB" when the rest is one or more ASCII digits that fit into 64 bits.
std::optional<std::uint64_t> lab_number(std::string_view code) {
  // The prefix must be in upper case, which the caller sees to. "LAB00042" gives 42, while "LAB"
  // alone and "LABX1" give none.
  if (code.size() <= 3 || code.substr(0, 3) != "LAB") return std::nullopt;
  std::uint64_t value = 0;
  for (char c : code.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned overflow would wrap silently to a small
    // number.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The found date to store: none for a missing or blank text, a bare day completed with the fixed time.
std::optional<std::string> normalised_date(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  std::string trimmed(util::trim_unicode(*date));
  if (trimmed.empty()) return std::nullopt;
  // Ten code points are taken as a bare day, so "2024-03-12" becomes "2024-03-12T23:50:00Z"; a
  // text of another length is kept as it is.
  if (util::code_point_count(trimmed) == 10) trimmed += kFoundTimeSuffix;
  return trimmed;
}

// Rolls the transaction back on every way out but a commit.
struct RollbackGuard {
  sqlite3* db;
  ~RollbackGuard() { sqlite::rollback_if_open(db); }
};

}  // namespace

LabsImportSummary save_found_labs(const app::AppRecord& record, const std::vector<FoundLabEntry>& entries,
                                  std::uint64_t scraped, std::uint64_t pages_visited) {
  sqlite3* db = app::active_connection(record);
  if (!db) throw Error("Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");

  LabsImportSummary summary;
  summary.scraped = scraped;
  summary.pages_visited = pages_visited;
  {
    try {
      // A deferred transaction takes no lock yet; SQLite acquires it when a statement first reads
      // or writes.
      sqlite::execute_script(db, "BEGIN DEFERRED");
    } catch (const sqlite::DbError& error) {
      fail("Transaktion konnte nicht gestartet werden: {}", error.what());
    }
    // Created only after BEGIN has succeeded, so a failed start leaves nothing to undo.
    RollbackGuard guard{db};
    try {
      std::unordered_map<LabKey, std::vector<std::pair<std::string, std::string>>, PairHash> existing;
      {
        // A missing date is read as empty text, the same value an undated entry gets in its key,
        // so the two can match.
        auto rows = sqlite::prepare_statement(db,
                                              "SELECT gc_code, name, COALESCE(found_date, '') FROM caches "
                                              "WHERE LOWER(cache_type) = 'adventure lab'");
        while (rows.step()) {
          std::string code = rows.column_text(0);
          std::string name = rows.column_text(1);
          std::string date(util::trim_unicode(rows.column_text(2)));
          // Rows with the same name and day share one list, which lets each of them answer for one
          // entry.
          existing[lab_key(util::trim_unicode(name), date)].emplace_back(std::move(code), date);
        }
      }
      std::unordered_set<std::string> codes;
      std::uint64_t largest = 0;
      {
        auto rows =
            sqlite::prepare_statement(db, "SELECT gc_code FROM caches WHERE UPPER(gc_code) LIKE 'LAB%'");
        while (rows.step()) {
          std::string code = util::ascii_upper(util::trim_unicode(rows.column_text(0)));
          if (auto number = lab_number(code); number && *number > largest) largest = *number;
          codes.insert(std::move(code));
        }
      }
      // With LAB00041 as the largest stored number, the first new code is LAB00042. Five digits
      // are a minimum width: 123456 gives LAB123456.
      std::uint64_t next = largest + 1;
      auto insert = sqlite::prepare_statement(db, kInsertLab);
      auto update = sqlite::prepare_statement(db, kUpdateFoundDate);

      for (const auto& entry : entries) {
        std::string_view name = util::trim_unicode(entry.name);
        // A blank name counts neither as imported nor as skipped.
        if (name.empty()) continue;
        std::optional<std::string> date = normalised_date(entry.found_date);
        auto match = existing.find(lab_key(name, date ? std::string_view(*date) : std::string_view()));
        if (match != existing.end() && !match->second.empty()) {
          // Each stored row is used up by one match: three equal entries against two stored rows
          // give two skips and one insert. The pair is moved out before pop_back destroys its
          // place in the list.
          auto [code, stored_date] = std::move(match->second.back());
          match->second.pop_back();
          // Only a bare stored day is replaced, and only by a longer text; the key has already
          // shown that both start with the same day.
          if (util::code_point_count(stored_date) == 10 && date && util::code_point_count(*date) > 10) {
            try {
              update.reset();
              update.bind(1, *date).bind(2, code).run();
            } catch (const sqlite::DbError&) {
              // The stage stays skipped with its bare date.
            }
          }
          ++summary.skipped;
          continue;
        }
        std::string code = fmt::format("LAB{:05}", next);
        while (codes.contains(code)) code = fmt::format("LAB{:05}", ++next);
        codes.insert(code);
        ++next;
        try {
          // SQLite refuses new bindings on a statement that has run and was not reset.
          insert.reset();
          insert.bind(1, code).bind(2, name).bind(3, "Adventure Lab").bind(4, date).run();
        } catch (const sqlite::DbError& error) {
          fail("Adventure Lab '{}' konnte nicht gespeichert werden: {}", code, error.what());
        }
        ++summary.imported;
      }
      // Releases both statements before COMMIT, which SQLite refuses while a write statement is
      // still pending.
      insert = {};
      update = {};
    } catch (const sqlite::DbError& error) {
      throw Error(error.what());
    }
    try {
      sqlite::execute_script(db, "COMMIT");
    } catch (const sqlite::DbError& error) {
      fail("Transaktion konnte nicht abgeschlossen werden: {}", error.what());
    }
  }
  summary.total = db::count_caches(record);
  return summary;
}

}  // namespace trevanto::sites::labs
