/*
 * Decides which progress reports of a long operation go out and sends those as JSON events. Each
 * report passes the reporter's throttle first, which remembers the stage and time of the last
 * admitted one; only then is the payload built and emitted. The reporter has no lock of its own,
 * so one thread must make all its calls.
 */
#include "db/progress.h"

#include "util/json.h"

namespace trevanto::db {

ProgressReporter::ProgressReporter(app::AppHandle& app, std::string_view kind, ProgressClock clock)
    : app_(&app),
      kind_(kind),
      clock_(clock ? std::move(clock) : ProgressClock(std::chrono::steady_clock::now)) {
  // One second in the past, so that the first in-between report is never held back by the interval.
  last_time_ = clock_() - std::chrono::seconds(1);
}

// A held report leaves the recorded time alone, so the interval runs from the last admitted one.
// With 0/100 sent at 0 ms, 1/100 at 10 ms is held and 2/100 at 50 ms goes out. With a total of 0,
// only current 0 counts as an edge.
bool ProgressReporter::admit(std::string_view stage, std::uint64_t current, std::uint64_t total) {
  const bool edge = current == 0 || (total >= 1 && current >= total);
  const bool new_stage = stage != last_stage_;
  auto now = clock_();
  if (!edge && !new_stage && now - last_time_ < kProgressInterval) return false;
  last_time_ = now;
  if (new_stage) last_stage_.assign(stage);
  return true;
}

std::string transfer_progress_payload(std::string_view kind, std::string_view stage, std::uint64_t current,
                                      std::uint64_t total, std::string_view label,
                                      std::optional<std::uint64_t> file_index,
                                      std::optional<std::uint64_t> file_total) {
  OrderedJson payload;
  payload["kind"] = std::string(kind);
  payload["stage"] = std::string(stage);
  payload["current"] = current;
  payload["total"] = total;
  payload["label"] = std::string(label);
  // Absent file numbers are written as null, so the payload has the same seven keys each time.
  payload["fileIndex"] = file_index ? OrderedJson(*file_index) : OrderedJson(nullptr);
  payload["fileTotal"] = file_total ? OrderedJson(*file_total) : OrderedJson(nullptr);
  return dump_json(payload);
}

void emit_transfer_progress(ProgressReporter& reporter, std::string_view stage, std::uint64_t current,
                            std::uint64_t total, std::string_view label,
                            std::optional<std::uint64_t> file_index,
                            std::optional<std::uint64_t> file_total) {
  // The throttle has already recorded the report when the send starts, so a failed send still uses
  // up its interval.
  if (!reporter.admit(stage, current, total)) return;
  try {
    reporter.app().emit(
        "", "transfer-progress",
        transfer_progress_payload(reporter.kind(), stage, current, total, label, file_index, file_total));
  } catch (...) {
    // Progress is advisory: a failed send never stops the operation.
  }
}

}  // namespace trevanto::db
