/*
 * Writes an entry to standard error and to the log file, and repeats messages that mention a
 * failure in the error log. A log file that cannot be opened or written is passed over silently,
 * so callers have nothing to handle.
 */
#include "app/browser_log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "app/error_log.h"
#include "util/utf8_text.h"

namespace trevanto::app {

void browser_log(const BrowserState& state, std::string_view message) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  const std::string line = fmt::format("[{}][gc-browser] {}\n", seconds < 0 ? 0 : seconds, message);
  std::fwrite(line.data(), 1, line.size(), stderr);

  std::error_code ec;
  if (state.debug_log_path.has_parent_path())
    std::filesystem::create_directories(state.debug_log_path.parent_path(), ec);
  // Append mode puts each write at the current end of the file, also when several threads log at
  // once.
  const int fd = ::open(state.debug_log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  // Lower-cased for the search alone: "Load FAILED" matches, and the error log gets the message as
  // it came.
  const std::string lower = util::ascii_lower(message);
  if (lower.find("error") != std::string::npos || lower.find("fehler") != std::string::npos ||
      lower.find("failed") != std::string::npos)
    app_log("browser", message);
}

BrowserState* get_browser_state(AppHandle& app) { return app.states().find<BrowserState>(); }

}  // namespace trevanto::app
