// The summary of an import run (GPX files, GSAK databases, the pocket-query job) and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace trevanto::import {

struct ImportSummary {
  std::uint64_t files_processed = 0;
  std::uint64_t imported = 0;
  std::uint64_t updated = 0;
  std::uint64_t waypoints_imported = 0;
  std::uint64_t waypoints_updated = 0;
  std::uint64_t logs_imported = 0;
  std::uint64_t logs_updated = 0;
  std::uint64_t skipped = 0;
  std::uint64_t total_in_db = 0;
  std::vector<std::string> warnings;
  std::optional<OrderedJson> housekeeping;  // only the pocket-query job fills it
};

inline OrderedJson serialize_import_summary(const ImportSummary& s) {
  OrderedJson out = OrderedJson::object();
  out["filesProcessed"] = s.files_processed;
  out["imported"] = s.imported;
  out["updated"] = s.updated;
  out["waypointsImported"] = s.waypoints_imported;
  out["waypointsUpdated"] = s.waypoints_updated;
  out["logsImported"] = s.logs_imported;
  out["logsUpdated"] = s.logs_updated;
  out["skipped"] = s.skipped;
  out["totalInDb"] = s.total_in_db;
  out["warnings"] = s.warnings;
  if (s.housekeeping) out["housekeeping"] = *s.housekeeping;
  return out;
}

}  // namespace trevanto::import
