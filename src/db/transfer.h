// Copying or moving caches, with their attributes, logs and waypoints, from the active database into
// another cache database (an existing file or a new one in the databases folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace trevanto::app {
struct AppRecord;
class Dispatcher;
}  // namespace trevanto::app

namespace trevanto::db {

class ProgressReporter;

struct TransferCachesRequest {
  std::string mode;  // "copy" or "move"
  std::vector<std::string> gc_codes;
  std::optional<std::string> target_db_path;  // an existing database file
  std::optional<std::string>
      new_target_db_name;       // a new database in the databases folder; wins when not blank
  std::string conflict_policy;  // "skip", "newer"; anything else overwrites
};

struct TransferCachesResult {
  std::string target_name;
  std::string target_path;
  std::string mode;
  std::uint64_t copied = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped = 0;
  std::uint64_t deleted_from_source = 0;
  std::uint64_t waypoints_transferred = 0;
  std::uint64_t logs_transferred = 0;
};

// {"targetName", "targetPath", "mode", "copied", "updated", "skipped", "deletedFromSource",
//  "waypointsTransferred", "logsTransferred"} in this order.
OrderedJson to_json(const TransferCachesResult& result);

// The label of every progress event of a transfer: the new name when not blank, else the target file's
// name without its last extension, else "Datenbank".
std::string transfer_label(const TransferCachesRequest& request);

// The whole transfer; the caller holds the AppState mutex for the entire run. `reporter` may be null (no
// events). Throws trevanto::Error with the German text; on failure the target keeps nothing of the run,
// the source keeps every cache, and a target file the run created is removed again.
TransferCachesResult run_transfer_caches(app::AppRecord& record, const TransferCachesRequest& request,
                                         ProgressReporter* reporter, const std::string& label);

// The same run without progress events (used by jobs that hold the AppState mutex already).
TransferCachesResult transfer_caches_without_progress(app::AppRecord& record,
                                                      const TransferCachesRequest& request);

// transfer_caches_to_database.
void register_transfer_commands(app::Dispatcher& dispatcher);

// The statements with which a transfer reads a cache's copied columns from the source and writes them to
// the target.
std::string cache_copy_select_sql();
std::string cache_copy_upsert_sql();

}  // namespace trevanto::db
