// Progress of long operations: the throttled sender of the "transfer-progress" event.
// A stage's first and last item and every change of stage always go out; other reports at most every 45 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"

namespace trevanto::db {

using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::string_view kProgressImport = "import";
inline constexpr std::string_view kProgressExport = "export";
inline constexpr std::chrono::nanoseconds kProgressInterval = std::chrono::milliseconds(45);

// One operation's sender; used by one thread only. `kind` is "import" or "export".
class ProgressReporter {
 public:
  ProgressReporter(app::AppHandle& app, std::string_view kind, ProgressClock clock = {});

  app::AppHandle& app() const { return *app_; }
  const std::string& kind() const { return kind_; }

  // Applies the throttle; returns true when the report is to be sent (and records stage and time).
  bool admit(std::string_view stage, std::uint64_t current, std::uint64_t total);

 private:
  app::AppHandle* app_;
  std::string kind_;
  ProgressClock clock_;
  std::string last_stage_;
  std::chrono::steady_clock::time_point last_time_;
};

// The payload: {"kind","stage","current","total","label","fileIndex","fileTotal"} in this order.
std::string transfer_progress_payload(std::string_view kind, std::string_view stage, std::uint64_t current,
                                      std::uint64_t total, std::string_view label,
                                      std::optional<std::uint64_t> file_index,
                                      std::optional<std::uint64_t> file_total);

// Sends "transfer-progress" to every app view unless the throttle holds the report back. Never throws.
void emit_transfer_progress(ProgressReporter& reporter, std::string_view stage, std::uint64_t current,
                            std::uint64_t total, std::string_view label,
                            std::optional<std::uint64_t> file_index = std::nullopt,
                            std::optional<std::uint64_t> file_total = std::nullopt);

}  // namespace trevanto::db
