// Saving the found Adventure Lab stages of an import into the active database, in one transaction: a stage
// the database holds already (same name and found day) is counted as skipped, every other one becomes a new
// found cache of type "Adventure Lab" with a generated "LAB" code.
#pragma once

#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "sites/labs/labs_pages.h"

namespace trevanto::sites::labs {

struct LabsImportSummary {
  std::uint64_t scraped = 0;
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  std::uint64_t pages_visited = 0;
  std::uint64_t total = 0;  // caches in the database after the commit
};

// The caller holds the AppState mutex. Throws Error with the German text; a failed save stores nothing.
LabsImportSummary save_found_labs(const app::AppRecord& record, const std::vector<FoundLabEntry>& entries,
                                  std::uint64_t scraped, std::uint64_t pages_visited);

}  // namespace trevanto::sites::labs
