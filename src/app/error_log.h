// The error log "error.log" in the data folder, with one older generation "error.log.1".
// One process-wide log, set up by the setup steps; before that, entries go to standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::app {

class Dispatcher;

inline constexpr std::uintmax_t kErrorLogRotateBytes = 2 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kErrorLogRepeatWindow{600};
inline constexpr std::size_t kErrorLogTextLimit = 16000;  // code points
inline constexpr std::string_view kErrorLogCutMark = " \u2026 [gek\u00fcrzt]";
inline constexpr std::string_view kPanicCategory = "panic";

// Error texts of the log commands.
inline constexpr std::string_view kErrorLogNotInitialised = "Fehlerprotokoll wurde nicht initialisiert.";

// Sets up the log in `data_dir` (or replaces its paths when it exists already).
void init_error_log(const std::filesystem::path& log_path, const std::filesystem::path& data_dir);

// Installs the terminate and fatal-signal handlers that write a fatal error to the log. Once per process.
void install_panic_hook();

// Writes one entry. Never fails; safe from any thread. Before init_error_log it writes to standard error.
void app_log(std::string_view category, std::string_view message,
             std::optional<std::string_view> details = std::nullopt);

// Trimmed text, cut after 16000 code points with " … [gekürzt]".
std::string truncate_log_text(std::string_view text);

// log_frontend_error, get_error_log_info, open_error_log, clear_error_log.
void register_error_log_commands(Dispatcher& dispatcher);

// ---- the parts, for tests ----

// "2024-05-01T09:03:07.042Z"; a time before 1970 gives the epoch.
std::string format_log_timestamp(std::chrono::system_clock::time_point time);

// The whole entry: first line and detail lines, each ending in a line feed. `message` is trimmed already.
std::string format_log_entry(std::string_view timestamp, std::string_view category, std::string_view message,
                             std::optional<std::string_view> details);

// The clocks of a log: monotonic for the repeat window, wall-clock for the time stamp.
struct ErrorLogClocks {
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<std::chrono::system_clock::time_point()> wall = [] {
    return std::chrono::system_clock::now();
  };
};

// One log file with its repeat memory. The process-wide log is one of these; tests make their own.
class ErrorLog {
 public:
  using Clocks = ErrorLogClocks;
  struct Info {
    std::filesystem::path path;
    bool exists = false;
    std::uintmax_t size_bytes = 0;
  };

  ErrorLog(std::filesystem::path log_path, std::filesystem::path data_dir, Clocks clocks = ErrorLogClocks());

  void set_paths(std::filesystem::path log_path, std::filesystem::path data_dir);
  std::filesystem::path log_path();
  std::filesystem::path data_dir();

  // Writes an entry (message not yet trimmed); a blank message writes nothing.
  void write(std::string_view category, std::string_view message, std::optional<std::string_view> details);
  // As write(), but gives up after `wait` when the lock is held, and never waits on a lock this thread
  // holds; returns false when nothing could be written.
  bool write_for_panic(std::string_view category, std::string_view message, std::string_view details,
                       std::chrono::milliseconds wait);

  Info info();
  // Removes the log and its older generation and forgets the last entry; the error text on failure.
  std::optional<std::string> clear();

 private:
  void write_locked(std::string_view category, std::string_view message,
                    std::optional<std::string_view> details);

  std::timed_mutex mutex_;
  std::filesystem::path log_path_;
  std::filesystem::path data_dir_;
  std::string last_message_;
  std::optional<std::chrono::steady_clock::time_point> last_time_;
  Clocks clocks_;
};

// The process-wide log, or nullptr before init_error_log.
ErrorLog* process_error_log();

// The text of a fatal error's entry details: "Thread: …\nLocation: …\nBacktrace:\n…".
std::string panic_details(std::string_view thread, std::string_view location, std::string_view backtrace);

}  // namespace trevanto::app
