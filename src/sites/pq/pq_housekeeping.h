// The pocket-query job's housekeeping on the active database: the name filter of the PQ links, the rule
// that recognises own caches, and the three operations after an import (deleting found caches, moving them
// to another database, archiving or marking caches missing from the PQs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/app_state.h"
#include "sites/pq/pq_settings.h"

namespace trevanto::sites {

// One download link of the pocket-query page.
struct PqLink {
  std::string name;
  std::string href;      // the href attribute as written in the page
  std::string abs_href;  // the resolved address
  bool operator==(const PqLink&) const = default;
};

// The pieces between "," and ";", trimmed, in full Unicode lower case, empty ones dropped.
std::vector<std::string> split_filter_terms(std::string_view text);

// Whether a link's lower-cased, trimmed name passes the include and exclude terms.
bool pq_link_matches_filter(std::string_view name, const std::vector<std::string>& include,
                            const std::vector<std::string>& exclude);

// The links that pass the settings' name filter, in order; a nameless one is named "PQ #n" after its
// position among the passing links.
std::vector<PqLink> filter_pq_links(const std::vector<PqLink>& links, const PqHousekeepingSettings& settings);

// The own name of a cacher name: trimmed and lower-cased; none when empty.
std::optional<std::string> own_name_of(const std::optional<std::string>& cacher_name);

// Whether owner or placed-by, trimmed and lower-cased, equals the own name (already lower case); nothing
// is own with an empty own name.
bool is_own_cache(const std::optional<std::string>& owner, const std::optional<std::string>& placed_by,
                  std::string_view own_name);

// The trimmed code in ASCII upper case.
std::string normalized_gc_code(std::string_view code);

struct MovedFoundCaches {
  std::uint64_t moved = 0;
  std::optional<std::string> target_name;  // none when nothing was moved
};

struct MissingCachesResult {
  std::uint64_t missing = 0;
  std::uint64_t archived = 0;
  std::uint64_t marked = 0;
};

// The user data column that marking writes: "user_data_2".."user_data_4" for 2..4, else "user_data_1".
std::string_view mark_column(std::uint8_t mark_user_field);

// The operations below run with the caller holding the AppState mutex and throw trevanto::Error with
// the German text; a failure leaves the database as it was.

// Deletes the found caches (own ones kept when an own name is given); the number deleted.
std::uint64_t delete_found_caches(app::AppRecord& record, const std::optional<std::string>& own_name);

// Moves the found caches (own ones kept) into the existing database at `target_path`, replacing caches
// that exist there.
MovedFoundCaches move_found_caches(app::AppRecord& record, std::string_view target_path,
                                   const std::optional<std::string>& own_name);

// Counts the caches (Adventure Labs and own caches aside) whose codes are not among `imported_codes`
// (normalised codes), and archives and/or marks them as the settings say, in one transaction.
MissingCachesResult archive_or_mark_missing(app::AppRecord& record,
                                            const std::unordered_set<std::string>& imported_codes,
                                            const PqHousekeepingSettings& settings,
                                            const std::optional<std::string>& own_name);

}  // namespace trevanto::sites
